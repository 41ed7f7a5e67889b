#include "result_server/server_setup.h"

#include "result_server/server_schema.h"

namespace store::server {
namespace {

// Made from user.db's definition: %1 to %5 are its columns and the size of a name, %6 the
// columns a learner's computer sends. Names are kept and indexed as bytes; the queries order
// them by the collation "names", the Russian alphabet letter case aside, exactly as user.db's
// queries do. Ties go by the key, which grows in the order results arrive.
const char* const kSetup = R"(
CREATE SCHEMA IF NOT EXISTS ekzamenator;
CREATE TABLE IF NOT EXISTS ekzamenator.results (
    %1 bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    uid uuid NOT NULL UNIQUE,
    test text NOT NULL,
    host text NOT NULL,
    %2 varchar(%3) COLLATE "C" NOT NULL,
    %4 timestamp(0) NOT NULL,
    %5 integer NOT NULL);
CREATE COLLATION IF NOT EXISTS ekzamenator.names
    (provider = icu, locale = 'ru-RU-u-ks-level2', deterministic = false);
CREATE INDEX IF NOT EXISTS results_by_name ON ekzamenator.results (test, %2, %1)
    INCLUDE (%5);
CREATE INDEX IF NOT EXISTS results_by_time ON ekzamenator.results (test, %4, %1)
    INCLUDE (%5);
CREATE INDEX IF NOT EXISTS results_by_points ON ekzamenator.results (test, %5, %1);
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
GRANT INSERT (uid, test, host, %6) ON ekzamenator.results
    TO ekzamenator_learner;
GRANT SELECT, DELETE ON ekzamenator.results TO ekzamenator_teacher;
)";

QByteArray setupScript() {
    using R = ResultSchema;
    return QString::fromUtf8(kSetup)
        .arg(resultColumn(R::kId), resultColumn(R::kName), QString::number(R::kNameSize),
             resultColumn(R::kDateTime), resultColumn(R::kBall), sentResultColumns())
        .toUtf8();
}

}  // namespace

void initServer(const ServerAddress& administrator) {
    ServerLink link(administrator);
    // Several statements in one text run as one transaction.
    link.runScript(QByteArray("BEGIN;") + setupScript() + "COMMIT;");
}

}  // namespace store::server
