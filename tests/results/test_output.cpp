/*
 * Drives the results window through the outputs offered by its grid: the context menu, saving to a
 * file, printing to PDF, the score diagram and the windows of answers and question analysis. A
 * fixture writes one test folder with two grade bands and a set of results, then shows the window.
 * Several tests first narrow the list to scores of 4 and more in score order, so that what comes
 * out can be told apart from the raw table. Dialog answers are queued before the action that opens
 * the dialog, and the boxes raised are taken afterwards for checking.
 */
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "control.h"
#include "data_controls/data_controls.h"
#include "platform/dialogs.h"
#include "program_world.h"
#include "result_rows.h"
#include "results/answer_windows.h"
#include "results/results_menu.h"
#include "results/results_print.h"
#include "results/resz.h"
#include "results/score_diagram.h"
#include "results_export/shown_results.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "store/table.h"
#include "test_folder.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using testsupport::control;
using testsupport::ScriptedDialogs;

namespace {

store::DBGrid* resultGrid() { return control<store::DBGrid>(Res, "DBGrid1"); }

const QString kTest = u"Физика"_s;

// With the limits 4 and 7 set in the fixture the scores meet different cases: 3 falls to the
// filter, 4 lies on the lower limit, 5 and 7 share the second band, and 9 is above both and gets
// no grade.
const std::vector<RecordedResult> kRecorded = {
    {u"Петров"_s, u"2026-03-02 10:00:00"_s, 5},  {u"Андреев"_s, u"2026-03-03 09:00:00"_s, 9},
    {u"Яковлев"_s, u"2026-03-01 12:00:00"_s, 3}, {u"Борисов"_s, u"2026-03-04 08:30:00"_s, 7},
    {u"Аноним"_s, u"2026-02-28 17:45:00"_s, 4},
};

// Looked up among the grid's children at each call; findChild would give null if the grid had no
// such menu.
results::ResultsMenu* menu() { return resultGrid()->findChild<results::ResultsMenu*>(); }

// What a pick of the user does: the item becomes current and the box reports it.
void pick(int item) {
    control<QComboBox>(Res, "ComboBox1")->setCurrentIndex(item);
    // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the user,
    // so the signal is sent by hand.
    Q_EMIT control<QComboBox>(Res, "ComboBox1")->activated(item);
}

// Runs the external pdftotext tool and reads the text from its standard output. If the tool cannot
// be started or does not finish in time the text is empty, and the comparison of page counts then
// fails.
QString pdfText(const QString& pdf) {
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    if (!text.waitForFinished()) return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

}  // namespace

class OutputTest : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ProgramWorld {
        // The base is constructed before this member, so the program world stands when the folder
        // is made; on destruction the folder goes first.
        TestFolder folder{kTest};

        explicit Fixture(const std::vector<RecordedResult>& recorded = kRecorded) {
            // A band's number is its highest score: up to 4 is Плохо, 5 to 7 is Хорошо. Of this
            // two-line text the saved file and the diagram show the first line.
            folder.addBand(4, u"Плохо\r\nПовторите теорию"_s);
            folder.addBand(7, u"Хорошо"_s);
            recordResults(kTest, recorded);
            // The name must be set before Show, which lists the results of the test named here.
            TestName = kTest;
            Res->Show();
        }
        // Sorted by score and filtered at 4 or more, as the user sets the window.
        void sortByBallFromFour() {
            // Item 2 is the order by points. Of the scores 5, 9, 3, 7, 4 the filter leaves 4, 5,
            // 7, 9: Аноним, Петров, Борисов, Андреев.
            pick(2);
            QTest::keyClicks(control<QLineEdit>(Res, "Edit1"), u"4"_s);
        }
        // Sends the action's own shortcut instead of triggering the action, so the key binding is
        // tested too. A shortcut fires in the active window, hence the wait before the keys.
        void press(QAction* action) {
            Res->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Res));
            QTest::keySequence(Res, action->shortcut());
        }
    };

  private Q_SLOTS:
    void gridMenuOffersSavePrintAndDiagram() {
        Fixture fixture;
        // Under this policy Qt builds the context menu from the grid's own actions, so the list
        // compared below is also the menu's content and order.
        QCOMPARE(resultGrid()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList offered;
        for (const QAction* action : resultGrid()->actions())
            offered << action->text() + u' ' + action->shortcut().toString();
        // An action without a shortcut adds an empty string after the space, which is why the last
        // entry ends in a blank.
        QCOMPARE(offered,
                 (QStringList{u"Сохранить в файл... Ctrl+S"_s, u"Печать... Ctrl+P"_s,
                              u"Диаграмма баллов... Ctrl+D"_s, u"Ответы ученика... Return"_s,
                              u"Анализ вопросов... Ctrl+A"_s,
                              u"Неотправленные результаты классов... "_s}));
    }

    // Enter on the grid and a double click show the current result's answers, which results
    // recorded before answers were kept do not have; the analysis counts them out.
    void answersAndAnalysisOfResultsWithoutAnswers() {
        Fixture fixture;
        Res->DBGrid1->setFocus();
        Res->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Res));
        QTest::keyClick(Res->DBGrid1, Qt::Key_Return);
        QVERIFY(menu()->answers() && menu()->answers()->isVisible());
        QVERIFY(menu()->answers()->heading()->text().contains(u"Петров"_s));
        QVERIFY(menu()->answers()->heading()->text().contains(u"ответы не записаны"_s));
        // Closed first, so that the window seen next must come from the double click.
        menu()->answers()->close();
        Q_EMIT Res->DBGrid1->doubleClicked(Res->DBGrid1->model()->index(1, 0));
        QVERIFY(menu()->answers()->isVisible());

        // None of the four results left by the filter has recorded answers, so the closing row of
        // the analysis counts 4 and not 5.
        fixture.sortByBallFromFour();
        menu()->analysisAction()->trigger();
        QVERIFY(menu()->analysis()->isVisible());
        const auto& rows = menu()->analysis()->grid().rows;
        QCOMPARE(std::get<QString>(rows.back().front()), u"без записи ответов: 4"_s);
    }

    // The right button reaches the grid through its viewport, the menu key through the grid.
    void menuOpensOnTheRightButtonAndTheMenuKey_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("right button") << false;
        QTest::newRow("menu key") << true;
    }
    void menuOpensOnTheRightButtonAndTheMenuKey() {
        QFETCH(bool, keyboard);
        Fixture fixture;
        QStringList opened;
        QTimer closer;
        // Qt runs the context menu in a nested event loop, so sendEvent does not return while the
        // menu is open. The timer fires inside that loop, notes the entries and closes the menu;
        // without it the test would hang.
        connect(&closer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (const QAction* action : menu->actions()) opened << action->text();
            menu->close();
        });
        closer.start(10);
        QWidget* target = keyboard ? static_cast<QWidget*>(resultGrid()) : resultGrid()->viewport();
        QContextMenuEvent event(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                                QPoint(20, 20), target->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(target, &event);
        QCOMPARE(opened,
                 (QStringList{u"Сохранить в файл..."_s, u"Печать..."_s, u"Диаграмма баллов..."_s,
                              u"Ответы ученика..."_s, u"Анализ вопросов..."_s,
                              u"Неотправленные результаты классов..."_s}));
    }

    void savedFileHoldsTheRowsShownInTheirOrder() {
        Fixture fixture;
        fixture.sortByBallFromFour();
        // A record other than the first is made current, so that a save that moved through the
        // table without returning would be noticed at the end.
        resultGrid()->setCurrentIndex(resultGrid()->model()->index(1, 0));
        const int current = Res->Table1->recordNumber();
        const QString file = fixture.root.file(u"итоги.csv"_s);
        fixture.dialogs.willSaveFile(file);
        fixture.press(menu()->saveAction());
        const std::vector<ScriptedDialogs::Box> boxes = fixture.dialogs.takeBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].kind, ScriptedDialogs::Kind::SaveFile);
        QCOMPARE(boxes[0].text, u"Книга Excel|*.xlsx|Текст CSV|*.csv"_s);
        // The suggested name ends in .xlsx while the scripted answer is a .csv path; the content
        // checked below shows that the CSV format was written for it.
        QCOMPARE(boxes[0].value, u"Физика.xlsx"_s);
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The text is UTF-8 with a byte order mark, semicolons and CRLF line ends, and the times
        // are turned to day first. Андреев's 9 lies above the top limit, so his grade stays empty.
        QCOMPARE(csv.readAll(),
                 "\xEF\xBB\xBFИмя тестируемого;Дата/Время;Набранные баллы;Оценка\r\n"
                 "Аноним;28.02.2026 17:45:00;4;Плохо\r\n"
                 "Петров;02.03.2026 10:00:00;5;Хорошо\r\n"
                 "Борисов;04.03.2026 08:30:00;7;Хорошо\r\n"
                 "Андреев;03.03.2026 09:00:00;9;\r\n"_ba);
        QCOMPARE(Res->Table1->recordNumber(), current);
    }

    void typedNameTakesTheChosenKindsExtension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        QTest::newRow("none") << u"/tmp/итоги"_s << u"Текст CSV (*.csv)"_s << u"/tmp/итоги.csv"_s;
        QTest::newRow("first of several")
            << u"итоги"_s << u"Книга (*.xlsx *.xls)"_s << u"итоги.xlsx"_s;
        QTest::newRow("own") << u"итоги.CSV"_s << u"Книга Excel (*.xlsx)"_s << u"итоги.CSV"_s;
        QTest::newRow("dot in a folder")
            << u"/tmp/a.b/итоги"_s << u"Текст CSV (*.csv)"_s << u"/tmp/a.b/итоги.csv"_s;
    }
    // A name without an extension gets the first one listed in the filter. A name with its own
    // extension stays as typed, even against the filter, as итоги.CSV under *.xlsx; a dot in a
    // folder name does not count as an extension.
    void typedNameTakesTheChosenKindsExtension() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        QCOMPARE(platform::withFilterExtension(typed, filter), saved);
    }

    void failedSaveIsShownInTheErrorBox() {
        Fixture fixture;
        // The folder нет is never created, so the file cannot be created in it.
        const QString file = fixture.root.file(u"нет/итоги.xlsx"_s);
        fixture.dialogs.willSaveFile(file);
        fixture.press(menu()->saveAction());
        const std::vector<ScriptedDialogs::Box> boxes = fixture.dialogs.takeBoxes();
        // The first box is the save dialog, the second the error. QCOMPARE leaves the test on a
        // mismatch, which keeps boxes[1] in range.
        QCOMPARE(boxes.size(), size_t(2));
        QCOMPARE(boxes[1],
                 testsupport::errorBox(u"Не удалось создать файл «%1». Проверьте, что папка есть "
                                       "и в неё можно записывать."_s.arg(file)));
    }

    void longListBreaksAcrossPagesWithItsTitles() {
        std::vector<RecordedResult> many;
        // i % 10 gives each score from 0 to 9 to 13 of the 130 results, so the scores 4 to 9 make
        // 6 * 13 = 78 rows under the filter. The rows share one time, so counting that text counts
        // rows.
        for (int i = 0; i < 130; ++i)
            many.push_back(
                {u"Ученик %1"_s.arg(i, 3, 10, QChar(u'0')), u"2026-12-01 10:00:00"_s, i % 10});
        Fixture fixture(many);
        fixture.sortByBallFromFour();
        const QString pdf = fixture.root.file(u"итоги.pdf"_s);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Built from the window's own table, so the order and filter set above carry over into the
        // print and are named in its heading.
        const results::ShownResults shown(
            *Res->Table1, results::GradeBands::read(Res->Table1->DatabaseName()), kTest);
        // The time of printing is passed in, so the heading can be compared exactly. Its date
        // differs from the rows' date and does not disturb their count.
        const int pages =
            results::printResults(shown, printer, QDateTime(QDate(2026, 12, 20), QTime(9, 5, 7)));
        QVERIFY(pages > 1);
        // pdftotext ends a page with a form feed; skipping empty parts drops the piece after the
        // last one.
        const QStringList printed = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), pages);
        for (int page = 0; page < pages; ++page) {
            const QString& text = printed[page];
            QVERIFY(text.contains(kTest));
            QVERIFY(
                text.contains(u"Напечатано 20.12.2026 09:05:07. Порядок: по набранным баллам. "
                              "Отбор: баллов не меньше 4."_s));
            QVERIFY(text.contains(u"Имя тестируемого"_s));
            QVERIFY(text.contains(u"Страница %1 из %2"_s.arg(page + 1).arg(pages)));
        }
        // 78 rows of 4 points and more, each printed once.
        QCOMPARE(printed.join(QString()).count(u"01.12.2026 10:00:00"_s), 78);
    }

    void diagramShowsTheShownScoresAndSavesAPicture() {
        Fixture fixture;
        fixture.sortByBallFromFour();
        fixture.press(menu()->diagramAction());
        results::DiagramWindow* diagram = menu()->diagram();
        QVERIFY(diagram && diagram->isVisible());
        QCOMPARE(diagram->windowTitle(), u"Диаграмма баллов: Физика"_s);
        const results::ScoreHistogram& histogram = diagram->chart()->histogram();
        QCOMPARE(histogram.results, 4);
        // The bins follow the bands: one result up to 4, two from 5 to 7, and the 9 above the last
        // limit in a bin of its own.
        QCOMPARE(histogram.bins.size(), size_t(3));
        QCOMPARE(histogram.bins[0].label, u"Плохо"_s);
        QCOMPARE(histogram.bins[0].count, 1);
        QCOMPARE(histogram.bins[1].count, 2);
        QCOMPARE(histogram.bins[2].label, u"без оценки"_s);
        // The mean is (4 + 5 + 7 + 9) / 4 = 6.25, shown as 6,3; the median lies midway between 5
        // and 7.
        QCOMPARE(results::histogramSummary(histogram),
                 u"Результатов: 4, средний балл: 6,3, медиана: 6"_s);
        const QString picture = fixture.root.file(u"баллы"_s);
        fixture.dialogs.willSaveFile(picture + u".png"_s);
        diagram->saveButton()->click();
        // A single box means the save dialog alone, with no error box after it.
        QCOMPARE(fixture.dialogs.takeBoxes().size(), size_t(1));
        QImage saved(picture + u".png"_s);
        // An image that failed to load has size 0 by 0, so this also proves that the picture was
        // written and can be read.
        QCOMPARE(saved.size(), QSize(900, 560));
    }
};

EKZ_TEST_MAIN(OutputTest)
#include "test_output.moc"
