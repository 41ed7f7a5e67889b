/*
 * Drives the program's windows from the choice of an old-format test to the window that should
 * open on it. The fixture writes the old test into the data root; next() selects it in the list
 * and presses the button, which brings up the question whether to convert. Answers to dialogs are
 * scripted beforehand, and the boxes shown are taken and compared afterwards. The windows are
 * global objects, so the tests look at which of them is visible and at the files left in the
 * folder.
 */
#include <QDirIterator>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <map>

#include "control.h"
#include "data_controls/data_controls.h"
#include "editor/Options.h"
#include "old_test_writer.h"
#include "page_view/page_view.h"
#include "program_world.h"
#include "results/resz.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/graphic.h"
#include "store/table.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

using testsupport::control;
using testsupport::OldTest;
using testsupport::ScriptedDialogs;

namespace {

// Compared in full with the dialog's text, so the test name and the "Paradox" folder in it are
// checked too.
const QString kQuestion =
    "Тест «Геометрия» записан в старом формате. Преобразовать его? Исходные файлы будут "
    "сохранены в папке «Геометрия/Paradox».";

// Stands in for the real page view and ignores every address, so no page is loaded during the
// tests.
class SilentPageView : public PageView {
  public:
    void navigate(const QString&) override {}
};

QByteArray picture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return store::graphicValue(image);
}

// The smallest test that can be taken to its end: one question, two answers worth 0 and 3, a grade
// for 1 and for 3, and one earlier result with key 2 that the new result has to follow.
OldTest oldTest() {
    OldTest test;
    test.questions = {{4, 1, "Сколько сторон у квадрата?", 20, picture()}};
    test.answers = {{6, 4, 0, "Три"}, {7, 4, 3, "Четыре"}};
    test.bands = {{1, "Плохо"}, {3, "Отлично"}};
    test.results = {{2, "Иванов", QDateTime(QDate(2003, 5, 17), QTime(10, 0)), 1}};
    return test;
}

// Lists the names of files and folders, hidden ones included, but not their contents. Sorted,
// because the iterator promises no order and the lists before and after are compared directly.
QStringList files(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) names << it.next();
    names.sort();
    return names;
}

// Finds an answer by its caption among the buttons of the test window, passing over hidden ones.
// Gives nullptr when there is none, so the caller checks before clicking.
QPushButton* answerButton(const QString& caption) {
    for (QPushButton* button : tester->findChildren<QPushButton*>())
        if (!button->isHidden() && button->text() == caption) return button;
    return nullptr;
}

}  // namespace

// Goes through agreeing, declining and a failed conversion, and then through a whole test taken on
// the converted data.
class OldTestSelectionTest : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ProgramWorld {
        SilentPageView pages;
        QString folder = root.file("Геометрия");

        Fixture() {
            // Installed before any test window is used. The pointer is to a member of this
            // fixture, so it must not outlive it.
            Test->usePageView(&pages);
            root.makeFolder("Геометрия");
            testsupport::writeOldTest(folder, oldTest());
        }
        // Runs before the members are destroyed, so Test lets go of the page view while it still
        // exists.
        ~Fixture() { Test->usePageView(nullptr); }

        // Goes on from the selection window in the given mode; here 1 leads to Test and 2 to
        // Option. The reply to the conversion question has to be scripted before the call, since
        // the click returns only after the dialog was dealt with.
        void next(int mode) {
            MenuMode = std::uint8_t(mode);
            promt->Show();
            // value(0) gives a null item when the test is not listed, so nothing would be selected
            // instead of reading past an empty list.
            control<QListWidget>(promt, "Listtest")
                ->setCurrentItem(control<QListWidget>(promt, "Listtest")
                                     ->findItems("Геометрия", Qt::MatchExactly)
                                     .value(0));
            // Emptied before the click, so that what a test takes later comes from the button
            // alone.
            dialogs.takeBoxes();  // the preview's
            control<QToolButton>(promt, "SpeedButton1")->click();
        }
    };

  private Q_SLOTS:
    // The editor opens on the converted test and shows its question with picture and answers.
    void agreedConversionOpensTheEditor() {
        Fixture fixture;
        fixture.dialogs.willConfirm(true);
        fixture.next(2);
        // The whole list is compared: one confirmation and no other box, so a needless message
        // after success would fail too.
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 (std::vector<ScriptedDialogs::Box>{
                     {ScriptedDialogs::Kind::Confirm, "Ekzamenator", kQuestion}}));
        QVERIFY(Option->isVisible());
        QVERIFY(!promt->isVisible());
        QCOMPARE(Option->Table1->recordCount(), 1);
        // The question keeps its old key 4. The two answers counted below refer to that key, so
        // they would be lost to the editor if it were numbered anew.
        QCOMPARE(Option->Table1->fieldByName("Qid").asInteger(), 4);
        QCOMPARE(Option->Table1->fieldByName("Pict").asBytes(), picture());
        QCOMPARE(Option->Anse->recordCount(), 2);
        QVERIFY(QFile::exists(fixture.folder + "/Paradox/Question.db"));
    }

    void declinedConversionStaysInTheSelection() {
        Fixture fixture;
        const QStringList before = files(fixture.folder);
        fixture.dialogs.willConfirm(false);
        fixture.next(1);
        QCOMPARE(fixture.dialogs.takeTexts(), QStringList{kQuestion});
        QVERIFY(promt->isVisible());
        QVERIFY(!Test->isVisible());
        // Declining must not even create "Paradox" or a work folder.
        QCOMPARE(files(fixture.folder), before);
    }

    void failedConversionShowsTheErrorAndChangesNothing() {
        Fixture fixture;
        // Cuts the file at 2048 + 6 + 10 = 2064 bytes, ten bytes into the first record, so the
        // header is whole and the failure comes while the records are read.
        QVERIFY(QFile(fixture.folder + "/Answer.db").resize(0x800 + 6 + 10));
        const QStringList before = files(fixture.folder);
        fixture.dialogs.willConfirm(true);
        fixture.next(3);
        const auto boxes = fixture.dialogs.takeBoxes();
        // The first box is the confirmation, the second the error. The count is checked first
        // because boxes[1] is read next.
        QCOMPARE(boxes.size(), size_t(2));
        QCOMPARE(boxes[1].kind, ScriptedDialogs::Kind::Error);
        QVERIFY2(boxes[1].text.contains(fixture.folder + "/Answer.db"), qPrintable(boxes[1].text));
        QVERIFY(promt->isVisible());
        // After a failure the user stays in the selection; the results window must not open on a
        // test that was not converted.
        QVERIFY(!Res->isVisible());
        QCOMPARE(files(fixture.folder), before);
    }

    // A learner takes the converted test; the result follows the old ones with the next key.
    void learnerTakesTheConvertedTest() {
        Fixture fixture;
        fixture.dialogs.willConfirm(true);
        fixture.next(1);
        QCOMPARE(fixture.dialogs.takeTexts(), QStringList{kQuestion});
        QVERIFY(Test->isVisible());
        tester->Show();
        QCOMPARE(control<store::DBText>(tester, "DBText1")->text(),
                 QString("Сколько сторон у квадрата?"));
        // Scripted before the click, because answering the only question ends the test and the
        // learner's name is asked for at once.
        fixture.dialogs.willInput("Анна");
        QPushButton* four = answerButton("Четыре");
        QVERIFY(four);
        four->click();
        // Drops the boxes shown at the end of the test, which are not the subject here.
        fixture.dialogs.takeBoxes();
        QVERIFY(rezult->isVisible());
        store::Table results("user.db");
        results.SetDatabaseName(fixture.folder);
        results.open();
        // The old result and the new one: the conversion kept the first and the test added the
        // second.
        QCOMPARE(results.recordCount(), 2);
        results.last();
        // The converted result has key 2, so the next one given is 3.
        QCOMPARE(results.fieldByName("ID").asInteger(), 3);
        QCOMPARE(results.fieldByName("Name").asString(), QString("Анна"));
        // The score is the value of the chosen answer, 3 for "Четыре"; the other answer would have
        // given 0.
        QCOMPARE(results.fieldByName("Ball").asInteger(), 3);
    }
};

EKZ_TEST_MAIN(OldTestSelectionTest)
#include "test_old_test_selection.moc"
