/*
 * Takes tests through the program's windows against a real result server. A typical case publishes
 * a test folder with the teacher's login, points the program at the server, names the test in
 * TestName and shows the runner. Clicks on the answer buttons then drive the run, and the case
 * compares the windows with the rows in the server's tables. One server serves all the cases, and
 * its results are cleared after each, because the counts checked are exact.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "data_controls/data_controls.h"
#include "editor/Options.h"
#include "editor/question_bank_menu.h"
#include "lab_fixture.h"
#include "page_view/page_view.h"
#include "program_world.h"
#include "result_server/result_delivery.h"
#include "result_server/server_run.h"
#include "result_server/test_publication.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/sqlite_file.h"
#include "test_folder.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

using namespace Qt::StringLiterals;
using Kind = testsupport::ScriptedDialogs::Kind;

namespace {

QPushButton* answerButton(int slot) {
    return tester->findChild<QPushButton*>(u"SpeedButton%1"_s.arg(slot));
}

QString questionText() { return tester->findChild<store::DBText*>(u"DBText1"_s)->text(); }

QStringList offeredAnswers() {
    QStringList captions;
    // isHidden tells whether the button itself was hidden, whatever the state of its window, so
    // slots without an answer are left out.
    for (int slot = 1; slot <= kAnswerSlots; ++slot)
        if (!answerButton(slot)->isHidden()) captions << answerButton(slot)->text();
    return captions;
}

// Number 1 and number 2, two answers each; the folder keeps only its description once the
// test is published.
void publishPhysics(LabServer& lab) {
    TestFolder test(u"Физика"_s);
    const int first = test.addQuestion(1, u"Вопрос 1"_s, 30, storedPicture(4, 3));
    // The points make the total tell which answers were chosen: the first of each question gives 3
    // + 5 = 8, the first and then the second 3 + 1 = 4.
    test.addAnswer(first, u"да"_s, 3);
    test.addAnswer(first, u"нет"_s, 0);
    const int second = test.addQuestion(2, u"Вопрос 2"_s);
    test.addAnswer(second, u"а"_s, 5);
    test.addAnswer(second, u"б"_s, 1);
    // A band's number is its upper end: 8 points are above 5 and within 10, so they earn the
    // second text.
    test.addBand(5, u"Плохо"_s);
    test.addBand(10, u"Хорошо"_s);
    store::server::publishFolder(lab.address(u"teacher"_s), store::testFolder(u"Физика"_s));
    // With the questions, answers and grades gone from the folder, a run can get them from the
    // server alone.
    for (const QString& table : {store::kQuestionTable, store::kAnswerTable, store::kGradeTable})
        QVERIFY(QFile::remove(store::inTestFolder(u"Физика"_s, table)));
}

// Stands in for the theory viewer's browser: keeps the pages it was asked to show.
class RecordingPageView : public PageView {
  public:
    void navigate(const QString& path) override { paths << path; }
    QStringList paths;
};

// The names keep the order of the rows, so an index into this list is also a row of Listtest.
QStringList listedTests() {
    QStringList names;
    for (int row = 0; row < promt->Listtest->count(); ++row)
        names << promt->Listtest->item(row)->text();
    return names;
}

void setFolderRights(const QString& folder, QFile::Permissions rights) {
    QVERIFY(QFile::setPermissions(folder, rights));
}

}  // namespace

class LabRunsTest : public QObject {
    Q_OBJECT
    LabServer lab;

  private Q_SLOTS:
    // Called after each case and data row, also after a failed check. The program is taken off the
    // server before the server's results are cleared.
    void cleanup() {
        store::server::stopUsingResultServer();
        lab.clear();
    }

    // The runner shows the server's draw, the status line and the grading window the server's
    // points; the PC holds no points, and the result with its answers is on the server.
    void aPublishedTestRunsAndIsGradedOnTheServer() {
        testsupport::ProgramWorld world;
        publishPhysics(lab);
        lab.use();
        TestName = u"Физика"_s;
        tester->Show();
        QCOMPARE(world.dialogs.takeBoxes().size(), size_t(0));
        QCOMPARE(questionText(), u"Вопрос 1"_s);
        QCOMPARE(offeredAnswers(), (QStringList{u"да"_s, u"нет"_s}));
        // The question's picture and time limit came with its text.
        QVERIFY(!tester->ImaButton->isHidden());
        QCOMPARE(tester->run().SecLeft, 30);
        FImage->Show();
        QCOMPARE(FImage->DBImage1->picture().size(), QSize(4, 3));
        FImage->Close();
        {
            // The published points are 3, 0, 5 and 1, but in the run's local copy each must read
            // zero. The block closes this connection before the run goes on.
            store::sqlite::Connection copy(tester->run().Server->folder() + u"/Answer.db"_s,
                                           store::sqlite::Connection::Mode::Existing);
            auto points = copy.query(u"SELECT count(*) FROM Answer WHERE Value <> 0"_s);
            QVERIFY(points.next());
            QCOMPARE(points.integer(0), 0);
        }
        answerButton(1)->click();
        QCOMPARE(tester->StatusText(), u"Баллов набрано 3"_s);
        QCOMPARE(questionText(), u"Вопрос 2"_s);
        // The click on the last answer ends the run and asks for the learner's name before it
        // returns, so the name is queued first.
        world.dialogs.willInput(u"Ира"_s);
        answerButton(1)->click();
        QCOMPARE(world.dialogs.takeTexts().first(), u"Тест окончен. Баллов набрано8"_s);
        QVERIFY(rezult->isVisible());
        QCOMPARE(rezult->Ball->text(), u"8"_s);
        QCOMPARE(rezult->DBMemo1->toPlainText(), u"Хорошо"_s);
        store::server::ServerLink admin = lab.admin();
        QCOMPARE(LabServer::count(admin,
                                  "SELECT count(*) FROM ekzamenator.results WHERE \"Name\" = "
                                  "'Ира' AND \"Ball\" = 8"),
                 1);
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.attempts"), 2);
        rezult->Close();
    }

    // The server goes away during a run: the run goes on without points, its choices wait on
    // this computer and the server grades them, once, when it is back.
    void aRunWhoseServerGoesAwayIsGradedLater() {
        testsupport::ProgramWorld world;
        publishPhysics(lab);
        lab.use();
        TestName = u"Физика"_s;
        tester->Show();
        answerButton(1)->click();
        QCOMPARE(tester->StatusText(), u"Баллов набрано 3"_s);
        // Killed between the two answers, so the server has graded one choice and the other is
        // made without it.
        lab.cluster().kill();
        world.dialogs.willInput(u"Ира"_s);
        answerButton(2)->click();
        const auto boxes = world.dialogs.takeBoxes();
        // The boxes come in order: first the lost connection, then the end of the test without a
        // total, and last the notice that the answers are kept. No grading window opens, as the
        // points are not known here.
        QCOMPARE(boxes.size(), size_t(4));
        QCOMPARE(boxes[0].kind, Kind::Error);
        QVERIFY2(boxes[0].text.endsWith(u"Тест продолжается без баллов: их подсчитает сервер."_s),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[1].text, u"Тест окончен."_s);
        QCOMPARE(
            boxes[3].text,
            u"Ответы сохранены на этом компьютере. Результат будет подсчитан сервером позже."_s);
        QCOMPARE(tester->StatusText(), u"Баллов набрано —"_s);
        QVERIFY(!rezult->isVisible());
        lab.cluster().start();
        // The first call delivers the one kept run and the second finds nothing, so a delivered
        // run is not sent again.
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 0);
        store::server::ServerLink admin = lab.admin();
        // Both choices count, also the one made before the server went away: 3 + 1 = 4.
        QCOMPARE(LabServer::count(admin,
                                  "SELECT count(*) FROM ekzamenator.results WHERE \"Name\" = "
                                  "'Ира' AND \"Ball\" = 4"),
                 1);
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.attempts"), 2);
    }

    // The editor's context menu publishes the test as the teacher's role; with the learner's
    // login, or without a server, the teacher is told why not.
    void theEditorPublishesTheTest() {
        testsupport::ProgramWorld world;
        TestFolder test(u"Алгебра"_s);
        test.addAnswer(test.addQuestion(1, u"Сколько?"_s), u"Два"_s, 2);
        TestName = test.name();
        Option->Show();
        QAction* publish = Option->BankMenu->publishAction();
        QCOMPARE(publish->text(), u"Опубликовать на сервере"_s);
        // trigger() runs the action before it returns, so its message can be taken at once. The
        // same action is tried with no server, with the learner's login and after lab.use(), and
        // its answer must follow the server in use at that moment.
        publish->trigger();
        QVERIFY(world.dialogs.takeTexts().first().contains(u"не указан сервер"_s));
        store::server::useResultServer(lab.learner(), QString());
        publish->trigger();
        QVERIFY(world.dialogs.takeTexts().first().contains(u"роль учителя"_s));
        lab.use();
        publish->trigger();
        QVERIFY(world.dialogs.takeTexts().first().startsWith(
            u"Тест «Алгебра» опубликован на сервере"_s));
        store::server::ServerLink admin = lab.admin();
        QCOMPARE(LabServer::count(admin,
                                  "SELECT count(*) FROM ekzamenator.test_answers a JOIN "
                                  "ekzamenator.test_versions v USING (version) WHERE v.test = "
                                  "'Алгебра' AND a.points = 2"),
                 1);
        Option->Close();
    }

    // A learner's share that the learner may only read, holding just the description and the
    // theory of a published test, lists that test and no unpublished folder, shows its theory
    // and runs it through the windows; the result with its answers is on the server.
    void aReadOnlyShareOffersThePublishedTestsOnly() {
        testsupport::ProgramWorld world;
        RecordingPageView pages;
        // The window is given the address of a local object, so the guard below takes it back
        // before pages goes out of scope.
        Test->usePageView(&pages);
        publishPhysics(lab);
        // publishPhysics leaves this table in the folder, and the share has to work without it.
        QVERIFY(QFile::remove(store::inTestFolder(u"Физика"_s, store::kResultTable)));
        world.root.writeFile(u"Физика/c.rtf"_s, "Механика");
        world.root.writeFile(u"Физика/index.html"_s, "<p>Теория</p>");
        TestFolder draft(u"Черновик"_s);
        draft.addAnswer(draft.addQuestion(1, u"Вопрос"_s), u"Ответ"_s, 1);
        // A folder needs the execute right to be entered. What is left out here is the right to
        // write, so nothing can be created in it.
        const QFile::Permissions readOnly =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        for (const QString& folder : {world.root.file(u"Физика"_s), world.root.path()})
            setFolderRights(folder, readOnly);
        // Runs even when a check returns early. Without the write right the folders' contents
        // could not be removed with the temporary root.
        const auto writable = qScopeGuard([&] {
            Test->usePageView(nullptr);
            for (const QString& folder : {world.root.path(), world.root.file(u"Физика"_s)})
                setFolderRights(folder, readOnly | QFile::WriteOwner);
        });
        lab.use();

        Form1->TestMouseUp();
        // Other tests of this server are listed too, each published one by its name.
        const QStringList listed = listedTests();
        QVERIFY(listed.contains(u"Физика"_s) && !listed.contains(u"Черновик"_s));
        promt->Listtest->item(int(listed.indexOf(u"Физика"_s)))->setSelected(true);
        QCOMPARE(promt->Text->toPlainText(), u"Механика"_s);
        promt->SpeedButton1->click();
        QVERIFY(Test->isVisible());
        QCOMPARE(pages.paths.last(), world.root.file(u"Физика/index.html"_s));
        // The right click leaves the theory and starts the run.
        Test->rightClick();
        QCOMPARE(world.dialogs.takeBoxes().size(), size_t(0));
        QCOMPARE(questionText(), u"Вопрос 1"_s);
        answerButton(1)->click();
        world.dialogs.willInput(u"Оля"_s);
        answerButton(2)->click();
        QCOMPARE(world.dialogs.takeTexts().first(), u"Тест окончен. Баллов набрано4"_s);
        QCOMPARE(rezult->Ball->text(), u"4"_s);
        rezult->Close();
        store::server::ServerLink admin = lab.admin();
        QCOMPARE(LabServer::count(admin,
                                  "SELECT count(*) FROM ekzamenator.results WHERE \"Name\" = "
                                  "'Оля' AND \"Ball\" = 4"),
                 1);
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.attempts"), 2);
    }

    // A run that cannot start on the server does not start: the learner is told why.
    void aRunTheServerCannotStartDoesNotStart_data() {
        QTest::addColumn<bool>("serverAway");
        QTest::addColumn<QString>("said");
        QTest::newRow("server away") << true << u"Сервер результатов недоступен: "_s;
        QTest::newRow("not published") << false << u"не опубликован"_s;
    }
    // The test is complete in its folder and could be run from there. With a server in use that
    // must not happen, and the learner gets one message instead.
    void aRunTheServerCannotStartDoesNotStart() {
        QFETCH(bool, serverAway);
        QFETCH(QString, said);
        testsupport::ProgramWorld world;
        TestFolder test(u"Химия"_s);
        test.addAnswer(test.addQuestion(1, u"Вопрос"_s), u"Ответ"_s, 1);
        // The data root is given as the folder of the server's Unix socket. Nothing listens there,
        // so the connection fails while the lab's own server keeps running.
        if (serverAway)
            store::server::useResultServer(
                {u"host=%1 dbname=ekzamenator user=pc"_s.arg(world.root.path()), QString(),
                 QString()},
                QString());
        else
            lab.use();
        TestName = test.name();
        tester->Show();
        const auto boxes = world.dialogs.takeBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QVERIFY2(boxes.front().text.contains(said), qPrintable(boxes.front().text));
        QVERIFY(!tester->isVisible());
        QCOMPARE(lab.stored(), 0);
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
EKZ_TEST_MAIN(LabRunsTest)
#include "test_lab_runs.moc"
