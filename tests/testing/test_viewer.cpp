#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "testing/Teo.h"
#include "testing/tes.h"
#include "testing_test.h"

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

// The one test of the real engine: a theory page with a table and a picture is loaded and laid
// out. The engine comes into being only with the first page.
void TestingTest::viewerRendersRealPage() {
    Session session;
    Test->usePageView(nullptr);
    session.root.writeFile(
        "Алгебра/index.html",
        "<html><head><meta charset='utf-8'><title>Теория алгебры</title></head><body>"
        "<table><tr><td id='cell'>a+b</td></tr></table>"
        "<img src='pic.png'></body></html>");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    picture.save(session.root.file("Алгебра/pic.png"));
    TestName = "Алгебра";
    QVERIFY(!Test->WebBrowser1->engine());

    Test->Show();

    QWebEngineView* engine = Test->WebBrowser1->engine();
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
}
