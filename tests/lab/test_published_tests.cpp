/*
 * Exercises tests published on a live PostgreSQL lab server: what a learner's login can reach, how
 * a run is drawn, answered and graded, and how publishing, new versions and withdrawal behave.
 * Statements go through small helpers that turn libpq results into lists of strings, beside direct
 * calls to store::server and runs of the program's own commands. One server serves the whole class
 * with no cleanup between cases, so published tests and stored results carry over, and several
 * cases start their runs on the test published before the first of them.
 */
#include <QProcess>
#include <QStandardPaths>

#include "data_root.h"
#include "lab_fixture.h"
#include "platform_core/error.h"
#include "result_server/published_tests.h"
#include "result_server/result_delivery.h"
#include "result_server/server_run.h"
#include "store/settings.h"
#include "test_folder.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using store::server::ServerLink;

namespace {

using Rows = QList<QStringList>;

// Collects the rows as text in the order the server returned them. An SQL NULL becomes a null
// QString, which compares equal to an empty one, so NULL is told from '' only where the statement
// itself asks, as with pict IS NOT NULL.
Rows rowsOf(ServerLink& link, const QByteArray& sql,
            const std::vector<store::server::Parameter>& parameters = {}) {
    const auto& pq = store::server::libpq();
    PGresult* result = link.exec(sql, parameters);
    Rows rows;
    for (int row = 0; row < pq.ntuples(result); ++row) {
        QStringList values;
        for (int column = 0; column < pq.nfields(result); ++column)
            values << (pq.getisnull(result, row, column)
                           ? QString()
                           : QString::fromUtf8(pq.getvalue(result, row, column)));
        rows << values;
    }
    // getvalue points into the result's own memory, so the result may go only after fromUtf8 has
    // copied the values.
    pq.clear(result);
    return rows;
}

// Gives the first column of the first row. QList::value returns a default for an index out of
// range, so a statement without rows yields an empty string; a caller that needs a row has to
// check for that.
QString valueOf(ServerLink& link, const QByteArray& sql,
                const std::vector<store::server::Parameter>& parameters = {}) {
    return rowsOf(link, sql, parameters).value(0).value(0);
}

// Number 1 has two questions to draw from, number 2 one, no question has number 3 or 4, number
// 5 one; number 0 is never asked. Each question has answers with points of their own.
store::server::PublishedTest physics(const QString& name = u"Физика"_s) {
    // Questions are given as id, number, text, seconds and picture, answers as id, question id,
    // points and text. A run on this test asks three questions: id 1 or 2 for number 1, id 3 for
    // number 2 and id 4 for number 5.
    store::server::PublishedTest test;
    test.name = name;
    // The length is passed because the picture bytes hold a zero, at which a plain C string would
    // end. Only this question has a picture, which tells a run that drew it from one that drew
    // variant Б.
    test.questions = {{1, 1, u"Первый, вариант А"_s, 30, QByteArray("BM\x00\x01", 4)},
                      {2, 1, u"Первый, вариант Б"_s, 0, {}},
                      {3, 2, u"Второй"_s, 0, {}},
                      {4, 5, u"Пятый"_s, 10, {}},
                      {5, 0, u"Нулевой"_s, 0, {}}};
    // The points differ between the two variants, down to -1, so a total shows which answer was
    // counted. Question 5 would bring 100 points if number 0 were ever asked.
    test.answers = {{10, 1, 3, u"да"_s},   {11, 1, 0, u"нет"_s},  {20, 2, 4, u"да"_s},
                    {21, 2, -1, u"нет"_s}, {30, 3, 5, u"три"_s},  {31, 3, 1, u"два"_s},
                    {40, 4, 7, u"семь"_s}, {41, 4, 2, u"пять"_s}, {50, 5, 100, u"ноль"_s}};
    test.grades = {{5, u"Плохо"_s}, {100, u"Хорошо"_s}};
    return test;
}

class TestPublishedTests : public QObject {
    Q_OBJECT

    LabServer lab;

    store::server::ServerAddress teacher() const { return lab.address(u"teacher"_s); }

    // Runs a statement through psql with a login, as anyone holding that PC's password file
    // could; its exit code and what it said.
    std::pair<int, QString> psql(const QString& user, const QString& sql) {
        // -X leaves out the user's psqlrc, which could change the output, and -At prints bare
        // values. A refusal is written to standard error, so both streams are joined for the
        // caller to search.
        QProcess process;
        process.start(QStandardPaths::findExecutable(u"psql"_s),
                      {u"-X"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-At"_s, u"-c"_s, sql,
                       lab.cluster().connection(user)});
        process.waitForFinished();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() +
                                                      process.readAllStandardError())};
    }

  private Q_SLOTS:
    void initTestCase() { store::server::publishTest(teacher(), physics()); }

    // Everything the learner's login could reach with its own statements is refused; the
    // catalog agrees that no table, view or sequence of the database grants it anything, and
    // that it may execute exactly the list of published tests and the five functions of a run.
    void learnerReachesOnlyTheFunctions() {
        if (QStandardPaths::findExecutable(u"psql"_s).isEmpty()) QSKIP("psql is not installed");
        for (const QString& sql :
             {u"SELECT points FROM ekzamenator.test_answers"_s,
              u"SELECT * FROM ekzamenator.results"_s, u"SELECT * FROM ekzamenator.run_draws"_s,
              u"SELECT * FROM ekzamenator.offered_answers(NULL)"_s,
              u"INSERT INTO ekzamenator.results (uid, test, host, \"Name\", \"DT\", \"Ball\") "
              u"VALUES (gen_random_uuid(), 'Физика', 'pc', 'Вор', now(), 100)"_s,
              u"INSERT INTO ekzamenator.attempts VALUES (gen_random_uuid(), 1, 1, 1, 1, 9, 1)"_s,
              u"UPDATE ekzamenator.results SET \"Ball\" = 100"_s,
              u"UPDATE ekzamenator.run_draws SET points = 100"_s,
              u"DELETE FROM ekzamenator.results"_s, u"DELETE FROM ekzamenator.test_versions"_s}) {
            const auto [code, said] = psql(u"pc"_s, sql);
            // A nonzero exit alone would also come from a mistyped table or column, so the text
            // must speak of the missing right. It is matched in English, which the lab server's
            // messages have to be in.
            QVERIFY2(code != 0 && said.contains(u"permission denied"_s), qPrintable(sql + said));
        }
        ServerLink admin = lab.admin();
        // The CASE keeps has_sequence_privilege away from tables, for which it raises an error; a
        // plain AND would not fix the order of evaluation. Given several privileges in one string,
        // these functions answer true when one of them is held. Column rights are asked for apart,
        // since has_table_privilege does not see a grant on single columns.
        QCOMPARE(valueOf(admin,
                         "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                         "c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
                         "'information_schema') AND CASE WHEN c.relkind = 'S' THEN "
                         "has_sequence_privilege('pc', c.oid, 'USAGE, SELECT, UPDATE') WHEN "
                         "c.relkind IN ('r', 'v', 'm', 'p', 'f') THEN "
                         "has_table_privilege('pc', c.oid, 'SELECT, INSERT, UPDATE, DELETE, "
                         "TRUNCATE, REFERENCES, TRIGGER') OR has_any_column_privilege('pc', "
                         "c.oid, 'SELECT, INSERT, UPDATE, REFERENCES') ELSE false END"),
                 u"0"_s);
        // PostgreSQL lets everyone execute a new function until that right is revoked, so a
        // function added to the schema without the revoke turns up in this list and fails the
        // check. The expected names have to stand in alphabetical order.
        QCOMPARE(valueOf(admin,
                         "SELECT string_agg(p.proname, ',' ORDER BY p.proname) FROM pg_proc p "
                         "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = "
                         "'ekzamenator' AND has_function_privilege('pc', p.oid, 'EXECUTE')"),
                 u"answer,finish_run,published_tests,report_waiting,run_answers,run_questions,"
                 u"start_run"_s);
    }

    // The texts come without points; every choice is checked by the server, which sums its own
    // points and grades the run once.
    void runIsGradedByTheServer() {
        ServerLink learner(lab.learner());
        const QString run =
            valueOf(learner, "SELECT ekzamenator.start_run($1, 'pc01')", {u"Физика"_s.toUtf8()});
        const Rows questions = rowsOf(learner,
                                      "SELECT seq, number, qid, sec, pict IS NOT NULL FROM "
                                      "ekzamenator.run_questions($1)",
                                      {run.toUtf8()});
        QCOMPARE(questions.size(), 3);
        QCOMPARE((QStringList{questions[0][1], questions[1][1], questions[2][1]}),
                 (QStringList{u"1"_s, u"2"_s, u"5"_s}));
        QVERIFY(questions[0][2] == u"1"_s || questions[0][2] == u"2"_s);
        QCOMPARE(questions[0][4], questions[0][2] == u"1"_s ? u"t"_s : u"f"_s);
        PGresult* texts = learner.exec("SELECT * FROM ekzamenator.run_answers($1)", {run.toUtf8()});
        // A column added to the function's result changes this count, so points cannot slip in
        // unnoticed. Six rows are the two answers of each of the three drawn questions.
        QCOMPARE(store::server::libpq().nfields(texts), 3);
        QCOMPARE(store::server::libpq().ntuples(texts), 6);
        store::server::libpq().clear(texts);

        const QByteArray id = run.toUtf8();
        const auto answer = [&](const char* seq, const store::server::Parameter& aid) {
            return valueOf(learner, "SELECT ekzamenator.answer($1, $2, $3, 4)", {id, seq, aid});
        };
        // The choice follows the draw: answer 10 brings 3 points for variant А, answer 21 takes
        // one away for variant Б. The total after the second question is then 3 + 1 = 4 or -1 + 1
        // = 0, and both fall under the first grade's bound of 5.
        const QByteArray first = questions[0][2] == u"1"_s ? "10" : "21";
        const int firstPoints = first == "10" ? 3 : -1;
        // Answer 30 does belong to the second question, but the first has not been answered yet;
        // answer 40 belongs to question 4 and was not offered at seq 1. Neither refusal uses up
        // the question, as seq 1 is still answered right after.
        QVERIFY_THROWS_EXCEPTION(store::server::EServerRefusal, answer("2", "30"));
        QVERIFY_THROWS_EXCEPTION(store::server::EServerRefusal, answer("1", "40"));
        QCOMPARE(answer("1", first), QString::number(firstPoints));
        QVERIFY_THROWS_EXCEPTION(store::server::EServerRefusal, answer("1", first));
        QCOMPARE(answer("2", "31"), QString::number(firstPoints + 1));
        QCOMPARE(answer("3", std::nullopt), QString::number(firstPoints + 1));

        const Rows graded =
            rowsOf(learner, "SELECT * FROM ekzamenator.finish_run($1, 'Ира')", {id});
        QCOMPARE(graded, (Rows{{QString::number(firstPoints + 1), u"Плохо"_s}}));
        // Finishing again returns the stored grade and ignores the new name; the row read below
        // still says Ира. A client that lost the first reply can therefore repeat the call.
        QCOMPARE(rowsOf(learner, "SELECT * FROM ekzamenator.finish_run($1, 'Другой')", {id}),
                 graded);
        QVERIFY_THROWS_EXCEPTION(store::server::EServerRefusal, answer("3", "40"));

        ServerLink admin = lab.admin();
        QCOMPARE(rowsOf(admin,
                        "SELECT test, host, \"Name\", \"Ball\" FROM ekzamenator.results "
                        "WHERE uid = $1",
                        {id}),
                 (Rows{{u"Физика"_s, u"pc01"_s, u"Ира"_s, QString::number(firstPoints + 1)}}));
        // Each row holds the points of that question alone, not the running total that answer()
        // returned. Seq 3 goes with number 5, and its missing choice is read as an empty string.
        QCOMPARE(rowsOf(admin,
                        "SELECT \"Seq\", \"Number\", \"Aid\", \"Ball\", \"Sec\" FROM "
                        "ekzamenator.attempts WHERE uid = $1 ORDER BY \"Seq\"",
                        {id}),
                 (Rows{{u"1"_s, u"1"_s, QString::fromLatin1(first), QString::number(firstPoints),
                        u"4"_s},
                       {u"2"_s, u"2"_s, u"31"_s, u"1"_s, u"4"_s},
                       {u"3"_s, u"5"_s, QString(), u"0"_s, u"4"_s}}));
    }

    // A kept run whose first choice reached the server though its confirmation did not is
    // graded on the server's points, once, however often it is sent.
    void aKeptRunIsGradedOnceWhenSentAgain() {
        ServerLink learner(lab.learner());
        const QByteArray run = store::server::startRun(learner, u"Физика"_s, u"pc"_s);
        const Rows drawn = rowsOf(learner, "SELECT qid FROM ekzamenator.run_questions($1)", {run});
        const qint64 first = drawn[0][0] == u"1"_s ? 10 : 20;
        const int firstPoints = first == 10 ? 3 : 4;
        // The server already has this choice when the whole run is sent below with the same choice
        // in the same place; it has to be accepted there and counted once.
        store::server::answerRun(learner, run, 1, first, 2);
        // The third choice keeps its default, no answer. With 5 points for answer 30 the total is
        // 3 + 5 = 8 or 4 + 5 = 9.
        std::vector<store::AttemptRow> choices(3);
        choices[0].aid = first;
        choices[1].aid = 30;
        store::server::keepRun({run, u"Физика"_s, u"Ян"_s, 0, choices});
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 0);
        ServerLink admin = lab.admin();
        QCOMPARE(valueOf(admin, "SELECT \"Ball\" FROM ekzamenator.results WHERE uid = $1", {run}),
                 QString::number(firstPoints + 5));
        // The same run is kept once more, as if the reply to its sending had been lost. It counts
        // as sent, so it does not wait on the PC for ever, yet the server still has a single
        // result.
        store::server::keepRun({run, u"Физика"_s, u"Ян"_s, 0, choices});
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        QCOMPARE(valueOf(admin, "SELECT count(*) FROM ekzamenator.results WHERE uid = $1", {run}),
                 u"1"_s);
    }

    // The runs of one program share one connection, which a restarted server breaks: the next
    // run starts on a new one.
    void runsKeepTheirConnectionUntilItBreaks() {
        const auto learnerSessions = [this] {
            ServerLink admin = lab.admin();
            return LabServer::count(admin,
                                    "SELECT count(*) FROM pg_stat_activity WHERE usename = 'pc'");
        };
        const int before = learnerSessions();
        for (int run = 0; run < 2; ++run) {
            // The object goes out of scope at the end of each pass, so the second run starts after
            // the first has let go of the connection and can use it again.
            store::server::ServerRun done(lab.learner(), u"Физика"_s);
            for (int question = 0; question < 3; ++question) done.answer(std::nullopt, 1);
            QCOMPARE(done.finish(u"Ян"_s).ball, 0);
        }
        QCOMPARE(learnerSessions(), before + 1);
        // Killing the server ends the sessions counted in before as well, hence exactly one is
        // expected afterwards. The published test has to survive the kill for the new run to
        // start.
        lab.cluster().kill();
        lab.cluster().start();
        store::server::ServerRun after(lab.learner(), u"Физика"_s);
        QCOMPARE(after.answer(std::nullopt, 1), 0);
        QCOMPARE(learnerSessions(), 1);
    }

    // A new version serves the runs started after it; the runs begun before finish on theirs,
    // also once the test is withdrawn.
    void versionsAndWithdrawal() {
        // One question with one answer, whose points mark the version: a total of 2 comes from the
        // first version, a total of 9 from the second.
        const auto chemistry = [](qint32 points) {
            store::server::PublishedTest test;
            test.name = u"Химия"_s;
            test.questions = {{1, 1, u"Вопрос"_s, 0, {}}};
            test.answers = {{1, 1, points, u"Ответ"_s}};
            return test;
        };
        ServerLink learner(lab.learner());
        const auto start = [&] {
            return valueOf(learner, "SELECT ekzamenator.start_run('Химия', 'pc')").toUtf8();
        };
        const auto choose = [&](const QByteArray& run) {
            return valueOf(learner, "SELECT ekzamenator.answer($1, 1, 1, 0)", {run});
        };
        store::server::publishTest(teacher(), chemistry(2));
        const QByteArray first = start();
        store::server::publishTest(teacher(), chemistry(9));
        const QByteArray second = start();
        // Both versions count as withdrawn, the replaced one and the current one. From here no run
        // can start, but the two open runs keep their own points.
        QCOMPARE(store::server::unpublishTest(teacher(), u"Химия"_s), 2);
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, start());
        QCOMPARE(choose(first), u"2"_s);
        QCOMPARE(choose(second), u"9"_s);
        QCOMPARE(valueOf(learner, "SELECT ball FROM ekzamenator.finish_run($1, 'Оля')", {first}),
                 u"2"_s);
        // The teacher removes a result with its answers.
        ServerLink teacherLink(teacher());
        teacherLink.run("DELETE FROM ekzamenator.results WHERE uid = $1", {first});
        QCOMPARE(valueOf(teacherLink, "SELECT count(*) FROM ekzamenator.attempts WHERE uid = $1",
                         {first}),
                 u"0"_s);
        // Withdrawing a test that is no longer published is a count of 0 here and not an error;
        // the command, checked further down, exits with 1 in that case.
        QCOMPARE(store::server::unpublishTest(teacher(), u"Химия"_s), 0);
    }

    void publishingNeedsTheTeacher() {
        try {
            store::server::publishTest(lab.learner(), physics(u"Химия"_s));
            QFAIL("a learner's login published a test");
        } catch (const platform::EDatabaseError& error) {
            QVERIFY2(error.text().contains(u"роль учителя"_s), qPrintable(error.text()));
        }
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                                 store::server::unpublishTest(lab.learner(), u"Физика"_s));
    }

    // The commands publish a folder and withdraw it at the server of the data root's settings,
    // as the teacher's role; with a learner's login they say what is needed.
    void theCommandsPublishAndWithdraw() {
        testsupport::TemporaryDataRoot root;
        TestFolder optics(u"Оптика"_s);
        optics.addAnswer(optics.addQuestion(1, u"Свет"_s, 20), u"волна"_s, 2);
        optics.addBand(10, u"Зачёт"_s);
        const auto settings = [&](const QString& teacherLine) {
            root.writeFile(
                store::kSettingsFile,
                (u"[results]\nserver = "_s + lab.learner().connection + teacherLine).toUtf8());
        };
        const auto program = [&](const QStringList& arguments) {
            QProcess command;
            command.setWorkingDirectory(root.path());
            command.start(qEnvironmentVariable("EKZ_PROGRAM"), arguments);
            command.waitForFinished(60000);
            return std::pair{command.exitCode(), QString::fromUtf8(command.readAllStandardOutput() +
                                                                   command.readAllStandardError())};
        };
        settings(u"\n"_s);
        const auto refused = program({u"--publish"_s, root.file(u"Оптика"_s)});
        QCOMPARE(refused.first, 1);
        QVERIFY2(refused.second.contains(u"роль учителя"_s), qPrintable(refused.second));

        settings(u"\nteacher = teacher\n"_s);
        const auto published = program({u"--publish"_s, root.file(u"Оптика"_s)});
        QVERIFY2(published.first == 0, qPrintable(published.second));
        ServerLink learner(lab.learner());
        const QByteArray run =
            valueOf(learner, "SELECT ekzamenator.start_run('Оптика', 'pc')").toUtf8();
        QCOMPARE(rowsOf(learner, "SELECT text FROM ekzamenator.run_answers($1)", {run}),
                 (Rows{{u"волна"_s}}));
        QCOMPARE(rowsOf(learner, "SELECT sec FROM ekzamenator.run_questions($1)", {run}),
                 (Rows{{u"20"_s}}));

        QVERIFY(store::server::publishedTests(lab.learner()).contains(u"Оптика"_s));

        QCOMPARE(program({u"--unpublish"_s, u"Оптика"_s}).first, 0);
        QVERIFY(!store::server::publishedTests(lab.learner()).contains(u"Оптика"_s));
        const auto again = program({u"--unpublish"_s, u"Оптика"_s});
        QCOMPARE(again.first, 1);
        QVERIFY2(again.second.contains(u"не опубликован"_s), qPrintable(again.second));
        QCOMPARE(program({u"--publish"_s, root.file(u"Нет"_s)}).first, 1);
    }

    // A server set up by the previous version let learners add results: setting it up again
    // takes that away and keeps what it holds.
    void settingUpAgainUpgrades() {
        ServerLink admin = lab.admin();
        // The rights go to the group role, while the check below asks about the login pc, since
        // what counts is whatever a PC's login ends up with.
        admin.runScript(
            "GRANT INSERT (uid, test, host, \"Name\", \"DT\", \"Ball\") ON ekzamenator.results "
            "TO ekzamenator_learner; GRANT INSERT ON ekzamenator.attempts TO "
            "ekzamenator_learner;");
        const QString results = valueOf(admin, "SELECT count(*) FROM ekzamenator.results");
        store::server::initServer(lab.address(testsupport::TestCluster::administrator()));
        QCOMPARE(valueOf(admin,
                         "SELECT has_any_column_privilege('pc', 'ekzamenator.results', 'INSERT') "
                         "OR has_table_privilege('pc', 'ekzamenator.attempts', 'INSERT')"),
                 u"f"_s);
        QCOMPARE(valueOf(admin, "SELECT count(*) FROM ekzamenator.results"), results);
        // Taking the rights away must leave the learner's functions and the published tests in
        // place.
        ServerLink learner(lab.learner());
        QVERIFY(!valueOf(learner, "SELECT ekzamenator.start_run('Физика', 'pc')").isEmpty());
    }
};

}  // namespace

EKZ_TEST_MAIN(TestPublishedTests)
#include "test_published_tests.moc"
