/*
 * Makes the SQL that sets up published tests on the server, and the client calls that use it. A
 * teacher's publishing writes a test as a new version in one transaction, and withdrawing marks
 * versions instead of deleting them. A learner's run goes through startRun, answerRun for one
 * question after another and finishRun, each a call of one server function. The run's id, returned
 * by startRun, ties these calls together. Questions are drawn and points counted on the server:
 * the client sends the answer chosen, not its points. The functions of a run work on the caller's
 * link, the others open their own.
 */
#include "result_server/published_tests.h"

#include <QString>

#include "platform_core/error.h"
#include "result_server/libpq.h"
#include "result_server/server_schema.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

// %1 to %3 are the result columns for the name, the moment and the score, %4 the size of a
// name, %5 how many answers of a question a run shows. A version is never changed once
// published: withdrawing a test marks its versions, and the runs started on one finish on it.
// Every function names its tables with their schema and runs with a fixed search_path, so
// that nothing a caller creates stands in for them.
const char* const kTables = R"(
CREATE TABLE IF NOT EXISTS ekzamenator.test_versions (
    version bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    test text NOT NULL,
    published timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    withdrawn boolean NOT NULL DEFAULT false);
CREATE INDEX IF NOT EXISTS test_versions_by_test ON ekzamenator.test_versions (test, version);
CREATE TABLE IF NOT EXISTS ekzamenator.test_questions (
    version bigint NOT NULL REFERENCES ekzamenator.test_versions ON DELETE CASCADE,
    qid integer NOT NULL,
    number integer NOT NULL,
    text text NOT NULL,
    sec integer NOT NULL,
    pict bytea,
    PRIMARY KEY (version, qid));
CREATE INDEX IF NOT EXISTS test_questions_by_number
    ON ekzamenator.test_questions (version, number);
CREATE TABLE IF NOT EXISTS ekzamenator.test_answers (
    version bigint NOT NULL,
    aid integer NOT NULL,
    qid integer NOT NULL,
    points integer NOT NULL,
    text text NOT NULL,
    PRIMARY KEY (version, aid),
    FOREIGN KEY (version, qid) REFERENCES ekzamenator.test_questions ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS test_answers_by_question
    ON ekzamenator.test_answers (version, qid, aid);
CREATE TABLE IF NOT EXISTS ekzamenator.test_grades (
    version bigint NOT NULL REFERENCES ekzamenator.test_versions ON DELETE CASCADE,
    ball integer NOT NULL,
    text text NOT NULL);
CREATE TABLE IF NOT EXISTS ekzamenator.runs (
    run uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    version bigint NOT NULL REFERENCES ekzamenator.test_versions,
    host text NOT NULL,
    started timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    finished boolean NOT NULL DEFAULT false);
CREATE TABLE IF NOT EXISTS ekzamenator.run_draws (
    run uuid NOT NULL REFERENCES ekzamenator.runs ON DELETE CASCADE,
    seq integer NOT NULL,
    number integer NOT NULL,
    qid integer NOT NULL,
    answered boolean NOT NULL DEFAULT false,
    aid integer,
    points integer NOT NULL DEFAULT 0,
    sec integer NOT NULL DEFAULT 0,
    PRIMARY KEY (run, seq));
)";

// The functions of a run are PL/pgSQL, whose statements' plans a session keeps (an SQL function
// is planned again at each call), and a lab PC keeps its session from one run to the next. Those
// called once a run take their generic plans at once; answer, called for every question, sets
// nothing more, since every setting is made again at each call, and the server settles on its
// generic plans after a few calls.
const char* const kFunctions = R"(
-- The tests a learner may start: those with a version not withdrawn. Names only.
CREATE OR REPLACE FUNCTION ekzamenator.published_tests() RETURNS TABLE(name text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT DISTINCT v.test FROM ekzamenator.test_versions v WHERE NOT v.withdrawn ORDER BY 1
$$;

CREATE OR REPLACE FUNCTION ekzamenator.start_run(test text, host text) RETURNS uuid
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
SET plan_cache_mode = force_generic_plan AS $$
DECLARE
    drawn_version bigint;
    new_run uuid;
BEGIN
    SELECT v.version INTO drawn_version FROM ekzamenator.test_versions v
        WHERE v.test = start_run.test AND NOT v.withdrawn ORDER BY v.version DESC LIMIT 1;
    IF drawn_version IS NULL THEN
        RAISE EXCEPTION 'тест «%» не опубликован на сервере', start_run.test
            USING ERRCODE = 'no_data_found';
    END IF;
    INSERT INTO ekzamenator.runs (version, host) VALUES (drawn_version, coalesce(start_run.host, ''))
        RETURNING run INTO new_run;
    -- One question of each number from 1 on, drawn evenly among those of that number.
    INSERT INTO ekzamenator.run_draws (run, seq, number, qid)
        SELECT new_run, row_number() OVER (ORDER BY d.number), d.number, d.qid
        FROM (SELECT DISTINCT ON (q.number) q.number, q.qid FROM ekzamenator.test_questions q
              WHERE q.version = drawn_version AND q.number >= 1
              ORDER BY q.number, random()) d;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'В тесте нет вопросов.' USING ERRCODE = 'no_data_found';
    END IF;
    RETURN new_run;
END
$$;

CREATE OR REPLACE FUNCTION ekzamenator.run_questions(run uuid)
RETURNS TABLE(seq int, number int, qid int, text text, sec int, pict bytea)
STABLE LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
SET plan_cache_mode = force_generic_plan AS $$
BEGIN
    RETURN QUERY SELECT d.seq, d.number, d.qid, q.text, q.sec, q.pict
    FROM ekzamenator.run_draws d
    JOIN ekzamenator.runs r ON r.run = d.run
    JOIN ekzamenator.test_questions q ON q.version = r.version AND q.qid = d.qid
    WHERE d.run = run_questions.run ORDER BY d.seq;
END
$$;

-- The answers a question of a version offers: its first ones, in the order they are shown.
-- Called only by the functions of a run, with their owner's rights and search_path: it has no
-- setting of its own, so that their statements take it in whole and plan it once.
CREATE OR REPLACE FUNCTION ekzamenator.question_offers(version bigint, qid int)
RETURNS TABLE(aid int, text text, points int)
LANGUAGE sql STABLE AS $$
    SELECT a.aid, a.text, a.points FROM ekzamenator.test_answers a
    WHERE a.version = question_offers.version AND a.qid = question_offers.qid
    ORDER BY a.aid LIMIT %5
$$;

-- The answers a run offers, question by question in the run's order; called as the one above.
CREATE OR REPLACE FUNCTION ekzamenator.offered_answers(run uuid)
RETURNS TABLE(seq int, qid int, aid int, text text, points int)
LANGUAGE sql STABLE AS $$
    SELECT d.seq, d.qid, o.aid, o.text, o.points
    FROM ekzamenator.run_draws d
    JOIN ekzamenator.runs r ON r.run = d.run
    CROSS JOIN LATERAL ekzamenator.question_offers(r.version, d.qid) o
    WHERE d.run = offered_answers.run ORDER BY d.seq, o.aid
$$;

CREATE OR REPLACE FUNCTION ekzamenator.run_answers(run uuid)
RETURNS TABLE(qid int, aid int, text text)
STABLE LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
SET plan_cache_mode = force_generic_plan AS $$
BEGIN
    RETURN QUERY SELECT o.qid, o.aid, o.text FROM ekzamenator.offered_answers(run_answers.run) o;
END
$$;

-- The choice goes to the question asked next, the first one unanswered, with the points of the
-- answer chosen among those offered, in one statement; only a refused choice looks again, to
-- say why. The question's row orders two calls of one run: the second finds it answered, and a
-- call after finish_run finds every question of the run answered.
CREATE OR REPLACE FUNCTION ekzamenator.answer(run uuid, seq int, aid int, sec int) RETURNS int
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    total bigint;
    is_finished boolean;
BEGIN
    -- The total is the points of this answer and those of the other questions.
    UPDATE ekzamenator.run_draws d
        SET answered = true, aid = answer.aid, sec = greatest(coalesce(answer.sec, 0), 0),
            points = coalesce((SELECT o.points FROM ekzamenator.question_offers(r.version, d.qid) o
                               WHERE o.aid = answer.aid), 0)
        FROM ekzamenator.runs r
        WHERE d.run = answer.run AND d.seq = answer.seq AND NOT d.answered
            AND r.run = d.run AND NOT r.finished
            AND NOT EXISTS (SELECT FROM ekzamenator.run_draws e
                            WHERE e.run = answer.run AND e.seq < answer.seq AND NOT e.answered)
            AND (answer.aid IS NULL
                 OR EXISTS (SELECT FROM ekzamenator.question_offers(r.version, d.qid) o
                            WHERE o.aid = answer.aid))
        RETURNING d.points + (SELECT coalesce(sum(e.points), 0) FROM ekzamenator.run_draws e
                              WHERE e.run = answer.run AND e.seq <> answer.seq)
        INTO total;
    IF FOUND THEN
        RETURN least(total, 2147483647);
    END IF;
    SELECT r.finished INTO is_finished FROM ekzamenator.runs r WHERE r.run = answer.run;
    IF is_finished IS NULL THEN
        RAISE EXCEPTION 'прохождения % нет на сервере', answer.run USING ERRCODE = 'no_data_found';
    END IF;
    IF is_finished THEN
        RAISE EXCEPTION 'прохождение % уже окончено', answer.run
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF answer.seq IS DISTINCT FROM (SELECT min(e.seq) FROM ekzamenator.run_draws e
                                    WHERE e.run = answer.run AND NOT e.answered) THEN
        RAISE EXCEPTION 'вопрос % прохождения уже отвечен или ещё не задан', answer.seq
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RAISE EXCEPTION 'ответ % не относится к вопросу % прохождения', answer.aid, answer.seq
        USING ERRCODE = 'invalid_parameter_value';
END
$$;

-- The result goes into the results with the questions of the run as its answers; a run
-- finished before returns what it returned then.
CREATE OR REPLACE FUNCTION ekzamenator.finish_run(run uuid, name text)
RETURNS TABLE(ball int, grade text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
SET plan_cache_mode = force_generic_plan AS $$
DECLARE
    run_version bigint;
    run_test text;
    run_host text;
    score int;
BEGIN
    -- Marked finished at once: a second call waits for this one and finds it finished.
    UPDATE ekzamenator.runs r SET finished = true
        FROM ekzamenator.test_versions v
        WHERE r.run = finish_run.run AND NOT r.finished AND v.version = r.version
        RETURNING r.version, v.test, r.host INTO run_version, run_test, run_host;
    IF NOT FOUND THEN
        SELECT r.version INTO run_version FROM ekzamenator.runs r WHERE r.run = finish_run.run;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'прохождения % нет на сервере', finish_run.run
                USING ERRCODE = 'no_data_found';
        END IF;
        SELECT s.%3 INTO score FROM ekzamenator.results s WHERE s.uid = finish_run.run;
    ELSE
        -- The questions not reached are over too: a choice that comes for them now is refused.
        UPDATE ekzamenator.run_draws d SET answered = true
            WHERE d.run = finish_run.run AND NOT d.answered;
        INSERT INTO ekzamenator.results (uid, test, host, %1, %2, %3)
            SELECT finish_run.run, run_test, run_host, left(coalesce(finish_run.name, ''), %4),
                   localtimestamp(0), coalesce(least(sum(d.points), 2147483647), 0)
            FROM ekzamenator.run_draws d WHERE d.run = finish_run.run
            RETURNING %3 INTO score;
        INSERT INTO ekzamenator.attempts (uid, "Seq", "Number", "Qid", "Aid", "Ball", "Sec")
            SELECT d.run, d.seq, d.number, d.qid, d.aid, d.points, d.sec
            FROM ekzamenator.run_draws d WHERE d.run = finish_run.run;
    END IF;
    -- The band of the smallest bound not below the score.
    RETURN QUERY SELECT score, (SELECT g.text FROM ekzamenator.test_grades g
                               WHERE g.version = run_version AND g.ball >= score
                               ORDER BY g.ball LIMIT 1);
END
$$;
)";

// The learner's login has no right on any table: only the list of published tests, the five
// functions of a run (and the report of the results waiting on its PC). The teacher reads
// and deletes the results with their answers and publishes and withdraws tests.
const char* const kRights = R"(
REVOKE ALL ON ALL TABLES IN SCHEMA ekzamenator FROM PUBLIC, ekzamenator_learner;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA ekzamenator FROM PUBLIC, ekzamenator_learner;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA ekzamenator FROM PUBLIC, ekzamenator_learner;
GRANT EXECUTE ON FUNCTION ekzamenator.published_tests(), ekzamenator.start_run(text, text), ekzamenator.run_questions(uuid),
    ekzamenator.run_answers(uuid), ekzamenator.answer(uuid, int, int, int),
    ekzamenator.finish_run(uuid, text) TO ekzamenator_learner;
-- A PC also tells the server of the results waiting on it, through the function made above.
GRANT EXECUTE ON FUNCTION ekzamenator.report_waiting(text, integer, integer, text)
    TO ekzamenator_learner;
GRANT SELECT, DELETE ON ekzamenator.results, ekzamenator.attempts TO ekzamenator_teacher;
GRANT SELECT, INSERT ON ekzamenator.test_versions, ekzamenator.test_questions,
    ekzamenator.test_answers, ekzamenator.test_grades TO ekzamenator_teacher;
GRANT UPDATE (withdrawn) ON ekzamenator.test_versions TO ekzamenator_teacher;
)";

}  // namespace

// The order of the three parts matters. The functions read the tables, and the server checks the
// body of an SQL function when it is made. The rights come last, since REVOKE ON ALL reaches just
// what exists at that moment and GRANT fails on a function that is not there. The schema, both
// roles, the results, the attempts and report_waiting must exist beforehand. An existing table is
// left as it is, so a column added to kTables does not reach a server already set up.
QByteArray publishedTestsSetup() {
    using R = ResultSchema;
    // This overload of arg replaces all the markers in one pass, so a value put in is not searched
    // for markers again. A percent sign without a digit after it, as in the RAISE messages, stays
    // as it is; one followed by a digit would be taken for a marker. The tables and the rights do
    // not go through arg.
    const QString functions =
        QString::fromUtf8(kFunctions)
            .arg(resultColumn(R::kName), resultColumn(R::kDateTime), resultColumn(R::kBall),
                 QString::number(R::kNameSize), QString::number(kOfferedAnswers));
    // Several statements in one text: PostgreSQL takes such a text only as a simple query, without
    // parameters and not prepared.
    return QByteArray(kTables) + functions.toUtf8() + kRights;
}

}  // namespace store::server

namespace store::server {
namespace {

// Integers travel to the server as decimal text, the same in any locale: 42 goes as the two
// characters 4 and 2.
QByteArray number(qint64 value) { return QByteArray::number(value); }

// A picture as the server reads a bytea in text; nothing for none.
Parameter pictureParameter(const QByteArray& picture) {
    // A null array and one of zero length both become an SQL NULL, which the pict column allows,
    // so a question without a picture has one form in the table.
    if (picture.isEmpty()) return std::nullopt;
    // One backslash, an x and two hex digits a byte: the bytes FF D8 go as \xffd8. A zero byte of
    // the picture would end a text parameter early; its hex digits do not.
    return "\\x" + picture.toHex();
}

// Checked after connecting, before anything is written.
void requireTeacher(ServerLink& link) {
    // MEMBER also counts membership through another role, and a superuser passes as well. The
    // login's name is asked for in the same query, so that the refusal can show which login was
    // used.
    PGresult* result = link.exec("SELECT pg_has_role(current_user, $1, 'MEMBER'), current_user",
                                 {kTeacherRole.toUtf8()});
    // The server writes a boolean as t or f in text.
    const bool teacher = QByteArray(libpq().getvalue(result, 0, 0)) == "t";
    const QString user = QString::fromUtf8(libpq().getvalue(result, 0, 1));
    // Cleared only after both values are copied, since getvalue points into the result's own
    // memory, and before the throw below, which would otherwise leave the result unfreed.
    libpq().clear(result);
    if (!teacher)
        throw platform::EDatabaseError(
            u"публиковать и снимать тесты может только роль учителя (%1), а вход «%2» в неё не "
            u"входит: укажите вход учителя"_s.arg(kTeacherRole, user));
}

// The server gives the version its number, and RETURNING brings it back without a second query.
// Publishing a name again adds a row beside the old ones: with versions 3 and 7 of one test open,
// start_run takes 7, the largest. The date and the withdrawn mark come from the column defaults.
qint64 insertVersion(ServerLink& link, const QString& name) {
    PGresult* result =
        link.exec("INSERT INTO ekzamenator.test_versions (test) VALUES ($1) RETURNING version",
                  {name.toUtf8()});
    const qint64 version = QByteArray(libpq().getvalue(result, 0, 0)).toLongLong();
    libpq().clear(result);
    return version;
}

// Must run inside the caller's transaction, since it sends one statement a row and a failure can
// come after some rows are in. Questions go before answers: the foreign key of an answer is
// checked as its row is inserted, so its question must be there already.
void insertContent(ServerLink& link, qint64 version, const PublishedTest& test) {
    const QByteArray v = number(version);
    // Questions with the same number are alternatives, of which start_run draws one: the numbers
    // 1, 1, 2 make a run of two questions. A number below 1 is stored but not drawn. A qid
    // repeated within the version breaks the primary key and fails the publishing.
    for (const PublishedTest::Question& q : test.questions)
        link.run(
            "INSERT INTO ekzamenator.test_questions (version, qid, number, text, sec, pict) "
            "VALUES ($1, $2, $3, $4, $5, $6::bytea)",
            {v, number(q.qid), number(q.number), q.text.toUtf8(), number(q.sec),
             pictureParameter(q.pict)});
    // An aid must be unique in the whole version, not just within its question. Its order counts
    // too: a run offers the first kOfferedAnswers answers of a question by aid, and the server
    // refuses a choice beyond them.
    for (const PublishedTest::Answer& a : test.answers)
        link.run(
            "INSERT INTO ekzamenator.test_answers (version, aid, qid, points, text) VALUES "
            "($1, $2, $3, $4, $5)",
            {v, number(a.aid), number(a.qid), number(a.points), a.text.toUtf8()});
    // The ball of a grade is the highest score it covers. With bounds 5 and 10, a score of 5 gets
    // the first grade, 6 gets the second, and 11 gets none.
    for (const PublishedTest::Grade& g : test.grades)
        link.run("INSERT INTO ekzamenator.test_grades (version, ball, text) VALUES ($1, $2, $3)",
                 {v, number(g.ball), g.text.toUtf8()});
}

// Called while another error is being handled. A failed ROLLBACK is swallowed here so that the
// caller can still rethrow the first error, the one that tells why publishing stopped.
void rollBackQuietly(ServerLink& link) noexcept {
    try {
        link.run("ROLLBACK");
    } catch (const platform::Error&) {
        // A broken connection has ended its transaction on the server already.
    }
}

}  // namespace

// A learner's login is enough, since the server function reads the table with its owner's rights.
// Each name comes once, in the server's sort order, however many open versions it has. A test can
// be withdrawn after the list is read, so start_run looks for an open version again.
QStringList publishedTests(const ServerAddress& address) {
    ServerLink link(address);
    PGresult* result = link.exec("SELECT name FROM ekzamenator.published_tests()");
    QStringList names;
    for (int row = 0; row < libpq().ntuples(result); ++row)
        names << QString::fromUtf8(libpq().getvalue(result, row, 0));
    libpq().clear(result);
    return names;
}

// Returns the run's uuid as the server wrote it, to be passed back unchanged. The questions are
// drawn and stored during this call, so later calls of the run see the same ones. When the test
// has no open version or no question to draw, the server raises an error, and the row already
// added for the run is undone with the statement.
QByteArray startRun(ServerLink& link, const QString& test, const QString& host) {
    PGresult* result =
        link.execRepeated("SELECT ekzamenator.start_run($1, $2)", {test.toUtf8(), host.toUtf8()});
    const QByteArray run(libpq().getvalue(result, 0, 0));
    libpq().clear(result);
    return run;
}

// Returns the points of the run so far, this answer included, capped at 2147483647. If the answers
// bring 2 points, none and 3, the calls return 2, 2 and 5. The seq counts from 1 and must be that
// of the first question still unanswered; a second call with the same seq is refused, even with
// the same answer.
qint64 answerRun(ServerLink& link, const QByteArray& run, int seq, std::optional<qint64> aid,
                 int sec) {
    // No choice goes as NULL, which the server records as answered with 0 points. A zero in its
    // place would be looked up among the answers offered, and refused if none has that aid.
    const Parameter chosen = aid ? Parameter(number(*aid)) : std::nullopt;
    // The server turns a negative sec into 0 before storing it.
    PGresult* result = link.execRepeated("SELECT ekzamenator.answer($1, $2, $3, $4)",
                                         {run, number(seq), chosen, number(sec)});
    const qint64 total = QByteArray(libpq().getvalue(result, 0, 0)).toLongLong();
    libpq().clear(result);
    return total;
}

// May be called before all the questions are answered: those left are closed with 0 points. The
// name is cut to the size of the results' column. A repeated call stores nothing and returns the
// score kept by the first, whatever name it brings.
RunGrade finishRun(ServerLink& link, const QByteArray& run, const QString& name) {
    PGresult* result = link.execRepeated("SELECT ball, grade FROM ekzamenator.finish_run($1, $2)",
                                         {run, name.toUtf8()});
    // A NULL score, as for a finished run whose result has been deleted since, arrives as empty
    // text and reads as 0.
    RunGrade graded{QByteArray(libpq().getvalue(result, 0, 0)).toInt(), std::nullopt};
    // For a NULL, getvalue gives an empty string, which could not be told from a grade with an
    // empty text. The grade is NULL when the score is above the highest bound or the test has no
    // grades.
    if (!libpq().getisnull(result, 0, 1))
        graded.grade = QString::fromUtf8(libpq().getvalue(result, 0, 1));
    libpq().clear(result);
    return graded;
}

// Returns the number of the new version. Until the COMMIT no other session sees any row of it, so
// a run cannot start on a version with part of its questions. The role is checked before BEGIN, so
// a refused login has no transaction to undo.
qint64 publishTest(const ServerAddress& teacher, const PublishedTest& test) {
    ServerLink link(teacher);
    requireTeacher(link);
    link.run("BEGIN");
    try {
        // First of the inserts, since the rows of questions, answers and grades all carry this
        // number.
        const qint64 version = insertVersion(link, test.name);
        insertContent(link, version, test);
        // Inside the try, because the server can still refuse at this point; the number is
        // returned only once the version is stored.
        link.run("COMMIT");
        return version;
    } catch (const platform::Error&) {
        rollBackQuietly(link);
        // Rethrows the error caught above with its own type and text, not one from the rollback.
        throw;
    }
}

// Marks all the open versions of the name, not just the newest: with 3 and 7 open, marking 7 alone
// would send new runs back to 3. The return value is how many were marked, here 2, and 0 for a
// name that is unknown or already withdrawn. A single statement commits by itself, so there is no
// BEGIN.
int unpublishTest(const ServerAddress& teacher, const QString& name) {
    ServerLink link(teacher);
    requireTeacher(link);
    PGresult* result = link.exec(
        "UPDATE ekzamenator.test_versions SET withdrawn = true WHERE test = $1 AND NOT withdrawn",
        {name.toUtf8()});
    // For an UPDATE, cmdTuples gives the number of rows changed as text that belongs to the
    // result, so it is converted before the clear.
    const int withdrawn = QByteArray(libpq().cmdTuples(result)).toInt();
    libpq().clear(result);
    return withdrawn;
}

}  // namespace store::server
