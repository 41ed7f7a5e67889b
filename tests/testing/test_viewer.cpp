#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <functional>

#include "control.h"
#include "page_view/page_view_process.h"
#include "page_view/page_view_web.h"
#include "platform_core/error.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "testing/Teo.h"
#include "testing/tes.h"
#include "testing_test.h"

using testsupport::control;

namespace {

// Watches for the boxes of a page's alert, confirm and prompt as they come, notes whether one
// of them blocked the other windows and does with each what the test says. A box waits in a
// loop of its own, so whatever the test does while it is open must come as an event too. A
// modal box is answered at once, so that a page that makes one cannot hold the test up.
class PageBoxes {
  public:
    explicit PageBoxes(std::function<void(QDialog*)> action) : action_(std::move(action)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(20);
    }
    int seen() const { return seen_; }
    bool blocked() const { return blocked_; }
    static QDialog* open() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if ((qobject_cast<QMessageBox*>(window) || qobject_cast<QInputDialog*>(window)) &&
                window->isVisible())
                return static_cast<QDialog*>(window);
        return nullptr;
    }

  private:
    void look() {
        // A box is marked rather than remembered by its address, which the next box may reuse.
        QDialog* box = open();
        if (!box || box->property(kSeen).toBool()) return;
        box->setProperty(kSeen, true);
        ++seen_;
        const bool modal = QApplication::activeModalWidget() != nullptr;
        blocked_ = blocked_ || modal;
        if (modal)
            box->accept();
        else
            action_(box);
    }

    std::function<void(QDialog*)> action_;
    QTimer poll_;
    static constexpr char kSeen[] = "seenByTest";
    int seen_ = 0;
    bool blocked_ = false;
};

}  // namespace

void TestingTest::viewerChoosesPage_data() {
    QTest::addColumn<QStringList>("files");  // a folder ends in "/", a pipe in "|"
    QTest::addColumn<QString>("expected");

    const QString help = QStringLiteral("HtmlHelp/index.html");
    QTest::newRow("theory page") << QStringList{help, "Алгебра/index.html"} << "Алгебра/index.html";
    QTest::newRow("theory page in other case")
        << QStringList{help, "Алгебра/INDEX.HTML"} << "Алгебра/INDEX.HTML";
    QTest::newRow("no theory: help page") << QStringList{help} << help;
    QTest::newRow("folder named index.html") << QStringList{help, "Алгебра/index.html/"} << help;
    QTest::newRow("pipe named index.html") << QStringList{help, "Алгебра/index.html|"} << help;
    // The engine shows its own page for a missing file; the viewer says nothing.
    QTest::newRow("no page at all") << QStringList{} << "HTMLHelp/index.html";
}

void TestingTest::viewerChoosesPage() {
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    Session session;
    session.root.makeFolder("Алгебра");
    for (const QString& file : files) {
        if (file.endsWith('/'))
            session.root.makeFolder(file);
        else if (file.endsWith('|'))
            session.root.makePipe(file.chopped(1));
        else
            session.root.writeFile(file, "<html></html>");
    }
    TestName = "Алгебра";

    Test->Show();

    QCOMPARE(session.pages.paths,
             QStringList{QDir::toNativeSeparators(session.root.file(expected))});
    QCOMPARE(TestName, QString("Алгебра"));
    QVERIFY(session.dialogs.takeBoxes().empty());
}

void TestingTest::viewerSizesBrowserBetweenArrows_data() {
    QTest::addColumn<QSize>("outer");
    QTest::newRow("design size") << QSize(516, 349);
    QTest::newRow("taller") << QSize(516, 500);
    QTest::newRow("wider and lower") << QSize(900, 200);
}

void TestingTest::viewerSizesBrowserBetweenArrows() {
    QFETCH(QSize, outer);
    Session session;
    Test->Show();

    Test->resizeOuter(outer.width(), outer.height());

    QCOMPARE(control<platform::Image>(Test, "left")->geometry(), QRect(0, 0, 65, Test->height()));
    QCOMPARE(control<platform::Image>(Test, "right")->geometry(),
             QRect(Test->width() - 62, 0, 62, Test->height()));
    QCOMPARE(control<QWidget>(Test, "WebBrowser1")->geometry(),
             QRect(64, 0, control<platform::Image>(Test, "right")->x() - 65, outer.height() - 30));
}

void TestingTest::viewerArrowsAndCloseBox_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("runner");
    QTest::newRow("left arrow") << "left" << false;
    QTest::newRow("right arrow") << "right" << true;
    QTest::newRow("close box") << "close" << false;
}

void TestingTest::viewerArrowsAndCloseBox() {
    QFETCH(QString, how);
    QFETCH(bool, runner);
    Session session;
    TestFolder test("Алгебра");
    test.addAnswer(test.addQuestion(1, "Вопрос"), "Ответ", 1);
    TestName = test.name();
    Test->Show();

    if (how == "close")
        Test->close();
    else
        QTest::mouseClick(Test->findChild<QWidget*>(how), Qt::LeftButton);

    QVERIFY(!Test->isVisible());
    QVERIFY(Form1->isVisible());
    QCOMPARE(tester->isVisible(), runner);
    if (runner) QCOMPARE(questionText(), QString("Вопрос"));
}

// Pages copied from a system whose file names ignore case: links, pictures and styles find
// their files in any letter case; what exists as written, and other addresses, stay.
void TestingTest::viewerFindsFilesInAnyCase() {
    Session session;
    session.root.writeFile("Алгебра/Глава 1/Fig.png", "png");
    session.root.writeFile("Алгебра/index.html", "<html></html>");
    const auto local = [&](const QString& file) {
        return QUrl::fromLocalFile(session.root.file(file));
    };
    QCOMPARE(caseBlindUrl(local("алгебра/ГЛАВА 1/fig.PNG")), local("Алгебра/Глава 1/Fig.png"));
    QUrl withPlace = local("Алгебра/INDEX.html");
    withPlace.setFragment("part2");
    QUrl found = local("Алгебра/index.html");
    found.setFragment("part2");
    QCOMPARE(caseBlindUrl(withPlace), found);
    QCOMPARE(caseBlindUrl(local("Алгебра/index.html")), local("Алгебра/index.html"));
    QCOMPARE(caseBlindUrl(local("Алгебра/missing.png")), local("Алгебра/missing.png"));
    const QUrl web("https://example.org/Fig.png");
    QCOMPARE(caseBlindUrl(web), web);
}

namespace {

// The page programs that this test program started and that still run.
QList<qint64> runningPagePrograms() {
    const QString program = QFileInfo(ProcessPageView::besideProgram()).canonicalFilePath();
    QList<qint64> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid.toLongLong() == 0 || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // After the command's name in brackets: the state, then the parent's id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == ::getpid() &&
            QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == program)
            found << pid.toLongLong();
    }
    return found;
}

// Shows the viewer with its own page view and waits until the page program tells the title.
void showUntilTitle(const QString& title) {
    Test->Show();
    auto* view = control<QWidget>(Test, "WebBrowser1")->findChild<ProcessPageView*>();
    QVERIFY(view);
    QSignalSpy titles(view, &ProcessPageView::titleChanged);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(titles.cbegin(), titles.cend(),
                    [&](const QList<QVariant>& told) { return told.first().toString() == title; }),
        120000);
}

}  // namespace

// The real engine in its own program: a theory page with a table, a style and a picture whose
// names differ in case from their files is loaded and laid out, as its script reports in its
// title once the picture is in. The page program starts only with the first page and ends
// with the window.
void TestingTest::viewerRendersRealPage() {
    Session session;
    Test->usePageView(nullptr);
    session.root.writeFile("Алгебра/index.html",
                           "<html><head><meta charset='utf-8'><title>Теория алгебры</title>"
                           "<link rel='stylesheet' href='STYLE.CSS'></head>"
                           "<body onload=\"document.title = document.images[0].naturalWidth + "
                           "' ' + getComputedStyle(document.getElementById('cell')).color\">"
                           "<table><tr><td id='cell'>a+b</td></tr></table>"
                           "<img src='PIC.png'></body></html>");
    session.root.writeFile("Алгебра/Style.css", "#cell { color: rgb(1, 2, 3); }");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    picture.save(session.root.file("Алгебра/pic.png"));
    TestName = "Алгебра";
    QVERIFY(runningPagePrograms().isEmpty());

    showUntilTitle("40 rgb(1, 2, 3)");
    QCOMPARE(runningPagePrograms().size(), 1);

    Test->Close();
    QVERIFY(runningPagePrograms().isEmpty());
    QVERIFY(!control<QWidget>(Test, "WebBrowser1")->findChild<ProcessPageView*>());
}

// The page program that cannot be started, and the one that dies while its pages are shown,
// are told with the program's name and the cause; the next showing starts it again.
void TestingTest::viewerToldWhenPagesCannotBeShown_data() {
    QTest::addColumn<QString>("file");  // beside the test's data; "" for none at all
    QTest::addColumn<QString>("cause");
    QTest::newRow("no program") << ""
                                << "файл или папка не найдены";
    QTest::newRow("not a program") << "<html></html>"
                                   << "доступ запрещён";
}

void TestingTest::viewerToldWhenPagesCannotBeShown() {
    QFETCH(QString, file);
    QFETCH(QString, cause);
    Session session;
    const QString program = session.root.file("pages");
    if (!file.isEmpty()) session.root.writeFile("pages", file.toUtf8());
    ProcessPageView view(nullptr, program);

    QString told;
    try {
        view.navigate(session.root.file("index.html"));
    } catch (const platform::Error& error) {
        told = error.text();
    }

    QCOMPARE(told,
             "Не удаётся показать страницы теории: не запускается программа просмотра "
             "страниц «" +
                 QDir::toNativeSeparators(program) + "» (" + cause + ")");
}

void TestingTest::viewerToldWhenPageProgramDies() {
    Session session;
    Test->usePageView(nullptr);
    session.root.writeFile("Алгебра/index.html", "<title>Теория</title>");
    TestName = "Алгебра";
    showUntilTitle("Теория");

    ::kill(pid_t(runningPagePrograms().value(0)), SIGKILL);
    Boxes shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const ScriptedDialogs::Box& box : session.dialogs.takeBoxes())
                shown.push_back(box);
            return !shown.empty();
        }(),
        20000);
    QCOMPARE(
        lines(shown),
        lines({testsupport::errorBox("Просмотр страниц теории прервался: программа «" +
                                     QDir::toNativeSeparators(ProcessPageView::besideProgram()) +
                                     "» завершилась аварийно")}));

    Test->Close();
    showUntilTitle("Теория");
    QCOMPARE(runningPagePrograms().size(), 1);
}

namespace {

QString shownText(QWebEngineView* engine) {
    QString text;
    bool done = false;
    engine->page()->runJavaScript("document.body.innerText", [&](const QVariant& result) {
        text = result.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 120000)) return "no answer";
    return text;
}

}  // namespace

// The page program's view, here in the test's own process. A pipe is never read, neither as a
// picture of a page nor as the page itself, which is then told missing in the page's place.
void TestingTest::viewerNeverReadsAPipe() {
    Session session;
    session.root.writeFile("Алгебра/index.html", "<p>Теория</p><img src='pipe.png'>");
    session.root.makePipe("Алгебра/pipe.png");
    session.root.makePipe("HtmlHelp/index.html");
    WebPageView view;
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);

    view.navigate(session.root.file("Алгебра/index.html"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 120000);
    QCOMPARE(shownText(&view), QString("Теория"));

    view.navigate(session.root.file("HtmlHelp/index.html"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 120000);
    QCOMPARE(shownText(&view),
             "Страница «" + session.root.file("HtmlHelp/index.html") + "» не найдена.");
}

// A page that asks without end gets three boxes and no more, none of them modal; the next page
// gets its three boxes again.
void TestingTest::viewerSilencesAPageThatKeepsAsking() {
    Session session;
    session.root.writeFile("Алгебра/index.html",
                           "<script>for (let i = 0;; ++i) alert('Ловушка ' + i);</script>");
    PageBoxes boxes([](QDialog* box) { box->accept(); });
    WebPageView view;
    view.show();

    view.navigate(session.root.file("Алгебра/index.html"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen(), 3, 120000);
    QTest::qWait(1000);
    QCOMPARE(boxes.seen(), 3);
    QVERIFY(!boxes.blocked());

    view.navigate(session.root.file("Алгебра/index.html"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen(), 6, 120000);
    QVERIFY(!boxes.blocked());
}

// The learner leaves the viewer by an arrow or its close box while the page's box is open: the
// page program ends with its box, and the way leads on.
void TestingTest::viewerLeavesAPageWhileItAsks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("script");
    QTest::newRow("left arrow over an alert") << "left"
                                              << "alert('Читайте внимательно')";
    QTest::newRow("close box over a confirm") << "close"
                                              << "confirm('Дальше?')";
    QTest::newRow("right arrow over a prompt") << "right"
                                               << "prompt('Ваше имя?', 'Аноним')";
}

void TestingTest::viewerLeavesAPageWhileItAsks() {
    QFETCH(QString, how);
    QFETCH(QString, script);
    Session session;
    Test->usePageView(nullptr);
    TestFolder test("Алгебра");
    test.addAnswer(test.addQuestion(1, "Вопрос"), "Ответ", 1);
    session.root.writeFile(
        "Алгебра/index.html",
        ("<script>document.title = 'Спрашивает'; " + script + "</script>").toUtf8());
    TestName = test.name();
    showUntilTitle("Спрашивает");

    if (how == "close")
        Test->close();
    else
        QTest::mouseClick(Test->findChild<QWidget*>(how), Qt::LeftButton);

    QVERIFY(runningPagePrograms().isEmpty());
    QVERIFY(!Test->isVisible());
    QVERIFY(Form1->isVisible());
    QCOMPARE(tester->isVisible(), how == "right");
}
