#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <set>

#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "testing/Teo.h"
#include "testing/page_view.h"
#include "testing/tes.h"
#include "testing_test.h"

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
    int seen() const { return int(seen_.size()); }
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
        QDialog* box = open();
        if (!box || !seen_.insert(box).second) return;
        const bool modal = QApplication::activeModalWidget() != nullptr;
        blocked_ = blocked_ || modal;
        if (modal)
            box->accept();
        else
            action_(box);
    }

    std::function<void(QDialog*)> action_;
    QTimer poll_;
    std::set<QDialog*> seen_;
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

    QCOMPARE(Test->left->geometry(), QRect(0, 0, 65, Test->height()));
    QCOMPARE(Test->right->geometry(), QRect(Test->width() - 62, 0, 62, Test->height()));
    QCOMPARE(Test->WebBrowser1->geometry(),
             QRect(64, 0, Test->right->x() - 65, outer.height() - 30));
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

// The one test of the real engine: a theory page with a table, a style and a picture whose
// names differ in case from their files is loaded and laid out. The engine comes into being
// only with the first page and goes with the window.
void TestingTest::viewerRendersRealPage() {
    Session session;
    Test->usePageView(nullptr);
    session.root.writeFile("Алгебра/index.html",
                           "<html><head><meta charset='utf-8'><title>Теория алгебры</title>"
                           "<link rel='stylesheet' href='STYLE.CSS'></head><body>"
                           "<table><tr><td id='cell'>a+b</td></tr></table>"
                           "<img src='PIC.png'></body></html>");
    session.root.writeFile("Алгебра/Style.css", "#cell { color: rgb(1, 2, 3); }");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    picture.save(session.root.file("Алгебра/pic.png"));
    TestName = "Алгебра";
    QVERIFY(!Test->WebBrowser1->findChild<QWebEngineView*>());

    Test->Show();

    QWebEngineView* engine = Test->WebBrowser1->findChild<QWebEngineView*>();
    QVERIFY(engine);
    QSignalSpy loaded(engine, &QWebEngineView::loadFinished);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 120000);
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(engine->url(), QUrl::fromLocalFile(session.root.file("Алгебра/index.html")));
    QCOMPARE(engine->title(), QString("Теория алгебры"));
    // The load ends after the page's pictures, so the picture has its own width by now.
    QVariant width;
    engine->page()->runJavaScript("document.images[0].naturalWidth",
                                  [&width](const QVariant& result) { width = result; });
    QTRY_COMPARE_WITH_TIMEOUT(width.toInt(), 40, 120000);
    QVariant colour;
    engine->page()->runJavaScript("getComputedStyle(document.getElementById('cell')).color",
                                  [&colour](const QVariant& result) { colour = result; });
    QTRY_COMPARE_WITH_TIMEOUT(colour.toString(), QString("rgb(1, 2, 3)"), 120000);

    Test->Close();
    QTRY_VERIFY(!Test->WebBrowser1->findChild<QWebEngineView*>());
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

// A pipe is never read, neither as a picture of a page nor as the page itself, which is then
// told missing in the page's place.
void TestingTest::viewerNeverReadsAPipe() {
    Session session;
    Test->usePageView(nullptr);
    session.root.writeFile("Алгебра/index.html", "<p>Теория</p><img src='pipe.png'>");
    session.root.makePipe("Алгебра/pipe.png");
    session.root.makePipe("HtmlHelp/index.html");
    TestName = "Алгебра";
    Test->Show();
    QWebEngineView* engine = Test->WebBrowser1->findChild<QWebEngineView*>();
    QSignalSpy loaded(engine, &QWebEngineView::loadFinished);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 120000);
    QCOMPARE(shownText(engine), QString("Теория"));

    Test->Close();
    QFile::remove(session.root.file("Алгебра/index.html"));
    Test->Show();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 120000);
    QCOMPARE(shownText(engine),
             "Страница «" + session.root.file("HtmlHelp/index.html") + "» не найдена.");
}

// A page that asks without end gets three boxes and no more; none of them holds up the viewer,
// whose arrow leads on, and a new showing gives the page its three boxes again.
void TestingTest::viewerSilencesAPageThatKeepsAsking() {
    Session session;
    Test->usePageView(nullptr);
    session.root.writeFile("Алгебра/index.html",
                           "<script>for (let i = 0;; ++i) alert('Ловушка ' + i);</script>");
    TestName = "Алгебра";
    PageBoxes boxes([](QDialog* box) { box->accept(); });

    Test->Show();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen(), 3, 120000);
    QTest::qWait(1000);
    QCOMPARE(boxes.seen(), 3);
    QVERIFY(!boxes.blocked());

    QTest::mouseClick(Test->left, Qt::LeftButton);
    QVERIFY(!Test->isVisible());
    QVERIFY(Form1->isVisible());
    Test->Show();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen(), 6, 120000);
    QVERIFY(!boxes.blocked());
}

// A box of the page stays open while the learner leaves the viewer by an arrow or its close
// box; leaving closes it.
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
    session.root.writeFile("Алгебра/index.html", ("<script>" + script + "</script>").toUtf8());
    TestName = test.name();
    PageBoxes boxes([how](QDialog*) {
        if (how == "close")
            Test->close();
        else
            QTest::mouseClick(Test->findChild<QWidget*>(how), Qt::LeftButton);
    });

    Test->Show();
    QTRY_VERIFY_WITH_TIMEOUT(!Test->isVisible(), 120000);
    QVERIFY(!boxes.blocked());
    QVERIFY(Form1->isVisible());
    QCOMPARE(tester->isVisible(), how == "right");
    QTRY_VERIFY(!PageBoxes::open());
    QCOMPARE(boxes.seen(), 1);
}
