#include "result_server/server_setup.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform_core/error.h"
#include "result_server/libpq.h"
#include "result_server/published_tests.h"
#include "result_server/sending_problem.h"
#include "result_server/server_schema.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

// Made from user.db's definition: %1 to %5 are its columns and the size of a name. Names are
// kept as bytes; the queries order them by the collation "names", the Russian alphabet letter
// case aside, exactly as user.db's queries do, and an index in that collation holds them in that
// order, so that a screen of the results window in the order of names is read from it. Ties go
// by the key, which grows in the order results arrive.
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
CREATE TABLE IF NOT EXISTS ekzamenator.attempts (
    uid uuid NOT NULL REFERENCES ekzamenator.results (uid) ON DELETE CASCADE,
    "Seq" integer NOT NULL,
    "Number" integer NOT NULL,
    "Qid" bigint NOT NULL,
    "Aid" bigint,
    "Ball" integer NOT NULL,
    "Sec" integer NOT NULL,
    PRIMARY KEY (uid, "Seq"));
CREATE COLLATION IF NOT EXISTS ekzamenator.names
    (provider = icu, locale = 'ru-RU-u-ks-level2', deterministic = false);
CREATE INDEX IF NOT EXISTS results_by_name ON ekzamenator.results (test, %2, %1)
    INCLUDE (%5);
CREATE INDEX IF NOT EXISTS results_in_name_order
    ON ekzamenator.results (test, %2 COLLATE ekzamenator.names, %1) INCLUDE (%5);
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
GRANT SELECT, DELETE ON ekzamenator.results TO ekzamenator_teacher;
GRANT SELECT ON ekzamenator.attempts TO ekzamenator_teacher;
)";

// The PCs' clocks and zones differ: each result keeps its PC's own reading of the time beside
// the one on the server's clock, and when the server received it, which no learner sets.
// Added to a server set up before as well.
const char* const kClockColumns = R"(
ALTER TABLE ekzamenator.results ADD COLUMN IF NOT EXISTS %1 timestamptz NOT NULL DEFAULT now();
ALTER TABLE ekzamenator.results ADD COLUMN IF NOT EXISTS %2 timestamp(0);
)";

QByteArray clockColumnsScript() {
    return QString::fromUtf8(kClockColumns).arg(kReceivedColumn, kPcTimeColumn).toUtf8();
}

// A learner's login may only tell of its PC's results through the function, which owns the
// table: a host name and counts, cut to size, and the login they came with.
const char* const kWaitingScript = R"(
CREATE TABLE IF NOT EXISTS ekzamenator.waiting (
    host text PRIMARY KEY,
    login name NOT NULL,
    waiting integer NOT NULL,
    refused integer NOT NULL,
    reason text NOT NULL,
    reported timestamptz NOT NULL DEFAULT now());
CREATE OR REPLACE FUNCTION ekzamenator.report_waiting(
    pc_host text, waiting_count integer, refused_count integer, why text)
RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    INSERT INTO ekzamenator.waiting (host, login, waiting, refused, reason)
    VALUES (left(pc_host, 255), session_user, greatest(waiting_count, 0),
            greatest(refused_count, 0), left(coalesce(why, ''), 2000))
    ON CONFLICT (host) DO UPDATE SET login = excluded.login, waiting = excluded.waiting,
        refused = excluded.refused, reason = excluded.reason, reported = now();
$$;
REVOKE ALL ON ekzamenator.waiting FROM PUBLIC;
GRANT SELECT ON ekzamenator.waiting TO ekzamenator_teacher;
REVOKE ALL ON FUNCTION ekzamenator.report_waiting(text, integer, integer, text) FROM PUBLIC;
)";

QByteArray setupScript() {
    using R = ResultSchema;
    return QString::fromUtf8(kSetup)
        .arg(resultColumn(R::kId), resultColumn(R::kName), QString::number(R::kNameSize),
             resultColumn(R::kDateTime), resultColumn(R::kBall))
        .toUtf8();
}

}  // namespace

namespace {

QString randomPassword() {
    static const QString letters = u"abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    QString password;
    for (int i = 0; i < 20; ++i)
        password += letters[QRandomGenerator::system()->bounded(int(letters.size()))];
    return password;
}

QByteArray verifierOf(ServerLink& link, const QString& name, const QString& password) {
    char* verifier = libpq().encryptPasswordConn(link.handle(), password.toUtf8().constData(),
                                                 name.toUtf8().constData(), "scram-sha-256");
    if (!verifier) failOnServer(link.lastError());
    const QByteArray text(verifier);
    libpq().freemem(verifier);
    return text;
}

QByteArray literalOf(ServerLink& link, const QByteArray& text) {
    char* escaped = libpq().escapeLiteral(link.handle(), text.constData(), size_t(text.size()));
    if (!escaped) failOnServer(link.lastError());
    const QByteArray literal(escaped);
    libpq().freemem(escaped);
    return literal;
}

int countOf(ServerLink& link, const QByteArray& sql, const QString& name) {
    PGresult* result = link.exec(sql, {name.toUtf8()});
    const int count = QByteArray(libpq().getvalue(result, 0, 0)).toInt();
    libpq().clear(result);
    return count;
}

}  // namespace

bool isLoginName(const QString& name) {
    static const QRegularExpression login(u"^[a-z_][a-z0-9_]{0,39}$"_s);
    return login.match(name).hasMatch();
}

QString addLabPc(const ServerAddress& administrator, const QString& name, int connections) {
    if (!isLoginName(name))
        throw platform::EDatabaseError(
            u"имя компьютера «%1» не годится для входа: нужны маленькие латинские буквы, цифры "
            u"и «_»"_s.arg(name));
    ServerLink link(administrator);
    const int exists = countOf(link, "SELECT count(*) FROM pg_roles WHERE rolname = $1", name);
    // Only a learner's login may be renewed: never the teacher's or an administrator's.
    const int learnerOnly = countOf(
        link,
        "SELECT count(*) FROM pg_roles r WHERE r.rolname = $1 AND NOT r.rolsuper AND NOT "
        "r.rolcreaterole AND NOT r.rolcreatedb AND pg_has_role(r.oid, 'ekzamenator_learner', "
        "'MEMBER') AND NOT pg_has_role(r.oid, 'ekzamenator_teacher', 'MEMBER')",
        name);
    if (exists && !learnerOnly)
        throw platform::EDatabaseError(
            u"роль «%1» уже есть на сервере и не является входом компьютера класса"_s.arg(name));
    const QString password = randomPassword();
    const QByteArray verb = exists ? "ALTER ROLE " : "CREATE ROLE ";
    const QByteArray role = '"' + name.toUtf8() + '"';
    link.runScript("BEGIN;" + verb + role + " LOGIN INHERIT CONNECTION LIMIT " +
                   QByteArray::number(connections) + " PASSWORD " +
                   literalOf(link, verifierOf(link, name, password)) +
                   ";GRANT ekzamenator_learner TO " + role + ";COMMIT;");
    return password;
}

void initServer(const ServerAddress& administrator) {
    ServerLink link(administrator);
    // Names in any other encoding would be refused, Cyrillic ones among the first.
    if (const QString problem = encodingProblem(link.serverSetting("server_encoding"));
        !problem.isEmpty())
        throw platform::EDatabaseError(
            u"Сервер не подготовлен: %1. Создайте базу в UTF8 (от имени пользователя "
            u"postgres): createdb -E UTF8 -T template0 -O <владелец> <имя базы>"_s.arg(problem));
    // Several statements in one text run as one transaction.
    link.runScript(QByteArray("BEGIN;") + setupScript() + clockColumnsScript() + kWaitingScript +
                   // ---- published tests and the learner's functions ----
                   publishedTestsSetup() + "COMMIT;");
}

}  // namespace store::server
