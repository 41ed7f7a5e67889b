#include "result_server/server_setup.h"

#include "platform_core/error.h"
#include "result_server/sending_problem.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

// Names are kept and indexed as bytes; the queries order them by the collation "names", the
// Russian alphabet letter case aside, exactly as user.db's queries do. Ties go by the key,
// which grows in the order results arrive.
const char* const kSetup = R"(
CREATE SCHEMA IF NOT EXISTS ekzamenator;
CREATE TABLE IF NOT EXISTS ekzamenator.results (
    "ID" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    uid uuid NOT NULL UNIQUE,
    test text NOT NULL,
    host text NOT NULL,
    "Name" varchar(40) COLLATE "C" NOT NULL,
    "DT" timestamp(0) NOT NULL,
    "Ball" integer NOT NULL);
CREATE COLLATION IF NOT EXISTS ekzamenator.names
    (provider = icu, locale = 'ru-RU-u-ks-level2', deterministic = false);
CREATE INDEX IF NOT EXISTS results_by_name ON ekzamenator.results (test, "Name", "ID")
    INCLUDE ("Ball");
CREATE INDEX IF NOT EXISTS results_by_time ON ekzamenator.results (test, "DT", "ID")
    INCLUDE ("Ball");
CREATE INDEX IF NOT EXISTS results_by_points ON ekzamenator.results (test, "Ball", "ID");
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ekzamenator_learner') THEN
        CREATE ROLE ekzamenator_learner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ekzamenator_teacher') THEN
        CREATE ROLE ekzamenator_teacher NOLOGIN;
    END IF;
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO ekzamenator_learner', current_database());
    -- The results window keeps its test's results in a view of its own session.
    EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO ekzamenator_teacher',
                   current_database());
END
$$;
REVOKE ALL ON SCHEMA ekzamenator FROM PUBLIC;
GRANT USAGE ON SCHEMA ekzamenator TO ekzamenator_learner, ekzamenator_teacher;
REVOKE ALL ON ekzamenator.results FROM PUBLIC;
GRANT INSERT (uid, test, host, "Name", "DT", "Ball") ON ekzamenator.results
    TO ekzamenator_learner;
GRANT SELECT, DELETE ON ekzamenator.results TO ekzamenator_teacher;
)";

}  // namespace

void initServer(const ServerAddress& administrator) {
    ServerLink link(administrator);
    // Names in any other encoding would be refused, Cyrillic ones among the first.
    if (const QString problem = encodingProblem(link.serverSetting("server_encoding"));
        !problem.isEmpty())
        throw platform::EDatabaseError(
            u"Сервер не подготовлен: %1. Создайте базу в UTF8 (от имени пользователя "
            u"postgres): createdb -E UTF8 -T template0 -O <владелец> <имя базы>"_s.arg(problem));
    // Several statements in one text run as one transaction.
    link.runScript(QByteArray("BEGIN;") + kSetup + "COMMIT;");
}

}  // namespace store::server
