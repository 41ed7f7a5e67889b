/*
 * Drives the selection window `promt` through its real widgets and checks what it lists, previews
 * and opens. A typical test builds a fixture, writes test folders under its root, shows the window
 * in a mode, then selects a row or clicks a button and reads back texts, message boxes and window
 * visibility. The folders must exist before the window is shown, because the list is filled on
 * showing. The tests share the program's globals, `MenuMode` going in and `TestName` coming out,
 * along with the window objects themselves.
 */
#include <QFile>
#include <QListWidget>
#include <QTextEdit>
#include <QToolButton>

#include "control.h"
#include "creation/create.h"
#include "data_root.h"
#include "editor/Options.h"
#include "os/os.h"
#include "program_world.h"
#include "results/resz.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/schema.h"
#include "store/table.h"
#include "test_folder.h"
#include "test_main.h"
#include "testing/Teo.h"

using namespace Qt::StringLiterals;
using testsupport::control;
using testsupport::errorBox;
using testsupport::messageBox;

namespace {

// The text goes in unescaped, so it must hold no braces or backslashes, which RTF would read as
// markup.
QByteArray rtf(const QByteArray& text) { return "{\\rtf1\\ansi " + text + "}"; }

// Returns the row texts from top to bottom, so comparing the result checks the order as well as
// the contents.
QStringList listed() {
    QStringList names;
    for (int row = 0; row < control<QListWidget>(promt, "Listtest")->count(); ++row)
        names << control<QListWidget>(promt, "Listtest")->item(row)->text();
    return names;
}

// Setting the current item also selects it, which sets off the preview as a user's choice would.
// The match is exact, and the count is checked before first(), which needs a non-empty list. A
// failed count leaves this helper with nothing selected.
void select(const QString& name) {
    const QList<QListWidgetItem*> items =
        control<QListWidget>(promt, "Listtest")->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    control<QListWidget>(promt, "Listtest")->setCurrentItem(items.first());
}

}  // namespace

class SelectionTest : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ProgramWorld {
        // A folder that passes for a test by its file names alone.
        void makeListed(const QString& name, bool usable = true) const {
            // Question.db alone gets a folder listed. With usable false Answer.db is left out, so
            // the folder still appears in the list but the next button refuses it.
            root.writeFile(name + u"/Question.db"_s);
            if (usable) root.writeFile(name + u"/Answer.db"_s);
        }
        // The mode is set before Show because the window shown depends on it: the create button is
        // there in mode 2 and not in modes 1 and 3.
        void showIn(int mode) const {
            MenuMode = std::uint8_t(mode);
            promt->Show();
        }
    };

  private Q_SLOTS:
    void listsPlainFoldersHoldingQuestions() {
        EKZ_NEEDS_PERMISSIONS();
        Fixture fixture;
        fixture.makeListed(u"Геометрия"_s);
        fixture.makeListed(u"no answers"_s, false);
        fixture.makeListed(u"zeta"_s);
        fixture.makeListed(u"alpha"_s);
        // From here on come the entries that must stay out of the list: a folder with no files,
        // one with answers but no questions, one whose name starts with a dot, and a plain file.
        // The read-only folder among them is the exception and must be listed.
        fixture.root.makeFolder(u"empty"_s);
        fixture.root.writeFile(u"answers only/Answer.db"_s);
        fixture.makeListed(u".hidden"_s);
        fixture.makeListed(u"read-only"_s);
        QFile::setPermissions(fixture.root.file(u"read-only"_s),
                              QFile::ReadOwner | QFile::ExeOwner);
        fixture.root.writeFile(u"plain file"_s);
        fixture.showIn(1);
        // A folder the user may only read is listed: learners' shares are read-only.
        QCOMPARE(listed(), (QStringList{u"Геометрия"_s, u"alpha"_s, u"no answers"_s, u"read-only"_s,
                                        u"zeta"_s}));
        // Write permission is given back because the entries of a folder without it cannot be
        // deleted.
        QFile::setPermissions(fixture.root.file(u"read-only"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Whatever order the file system keeps them in: the Russian alphabet, letter case aside,
    // Ё beside Е, numbers by their digits.
    void listsTestsInAlphabeticalOrder() {
        Fixture fixture;
        for (const QString& name : {u"04"_s, u"10"_s, u"12"_s, u"02"_s, u"Ёлки"_s, u"ежи"_s,
                                    u"Яблоко"_s, u"анатомия"_s, u"Ель"_s, u"Борис"_s})
            fixture.makeListed(name);
        fixture.showIn(1);
        // Ё counts as Е, so the next letters decide: ежи comes first because ж precedes л, then
        // Ёлки before Ель because к precedes ь. By bare character codes Ё would come before А, and
        // the lower-case names after the capitals.
        QCOMPARE(listed(), (QStringList{u"02"_s, u"04"_s, u"10"_s, u"12"_s, u"анатомия"_s,
                                        u"Борис"_s, u"ежи"_s, u"Ёлки"_s, u"Ель"_s, u"Яблоко"_s}));
    }

    void listsTheDotEntriesByTheSameRule() {
        Fixture fixture;
        // With Question.db in the root itself, the current directory is a test and is listed as a
        // dot. The folder inner holds no questions and stays out.
        fixture.root.writeFile(u"Question.db"_s);
        fixture.root.makeFolder(u"inner"_s);
        fixture.showIn(1);
        QCOMPARE(listed(), QStringList{u"."_s});

        // Seen from inner, the questions lie one level up, so the parent entry is listed and the
        // dot no longer is. The window is hidden first so that the next showing reads the folders
        // again.
        os::setCurrentDirectory(fixture.root.file(u"inner"_s));
        promt->Hide();
        fixture.showIn(1);
        QCOMPARE(listed(), QStringList{u".."_s});
    }

    void createButtonOnlyInEditingMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("present");
        QTest::newRow("testing") << 1 << false;
        QTest::newRow("editing") << 2 << true;
        QTest::newRow("results") << 3 << false;
    }
    void createButtonOnlyInEditingMode() {
        QFETCH(int, mode);
        QFETCH(bool, present);
        Fixture fixture;
        fixture.showIn(mode);
        // isVisibleTo asks about the button relative to its window, so the answer does not depend
        // on whether the window itself is on the screen.
        QCOMPARE(control<QToolButton>(promt, "Creat")->isVisibleTo(promt), present);
    }

    void everyShowingStartsAfresh() {
        Fixture fixture;
        fixture.makeListed(u"first"_s);
        fixture.root.writeFile(u"first/c.rtf"_s, rtf("About the first"));
        fixture.showIn(1);
        select(u"first"_s);
        // The preview must hold text at this point, or finding it empty after the second showing
        // would prove nothing.
        QVERIFY(!control<QTextEdit>(promt, "Text")->toPlainText().isEmpty());
        promt->Hide();
        // Made between two showings, this folder can appear only if the list is read anew. The old
        // selection and the old preview must be gone as well.
        fixture.makeListed(u"second"_s);
        fixture.showIn(1);
        QCOMPARE(listed(), (QStringList{u"first"_s, u"second"_s}));
        QVERIFY(control<QListWidget>(promt, "Listtest")->selectedItems().isEmpty());
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(), QString());
    }

    void previewsTheDescription() {
        Fixture fixture;
        fixture.makeListed(u"own"_s);
        fixture.root.writeFile(u"own/c.rtf"_s, rtf("Own description"));
        fixture.makeListed(u"shared"_s);
        // This file in the root serves tests without a c.rtf of their own. It has no RTF header
        // and must appear as it stands, while the folder own must still show its own description.
        fixture.root.writeFile(u"c.rtf"_s, "Shared description, plain text");
        fixture.showIn(1);
        select(u"own"_s);
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(), u"Own description"_s);
        select(u"shared"_s);
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(),
                 u"Shared description, plain text"_s);
    }

    void keyboardSelectionPreviewsToo() {
        Fixture fixture;
        fixture.makeListed(u"a"_s);
        fixture.makeListed(u"b"_s);
        fixture.root.writeFile(u"a/c.rtf"_s, rtf("About a"));
        fixture.root.writeFile(u"b/c.rtf"_s, rtf("About b"));
        fixture.showIn(1);
        // Row 0 is made current first, so one press of Down lands on row 1. The expected text is
        // built from that row's name: for row b it is "About b".
        control<QListWidget>(promt, "Listtest")->setCurrentRow(0);
        QTest::keyClick(control<QListWidget>(promt, "Listtest"), Qt::Key_Down);
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(), u"About "_s + listed().at(1));
    }

    // A pipe, a device or a folder in the place of a description counts as no description.
    void aDescriptionThatIsNoFileCountsAsMissing_data() {
        QTest::addColumn<QString>("kind");
        // The C string streamed into the row is stored as a QString, which matches the column's
        // type.
        for (const char* kind : {"pipe", "device", "folder"}) QTest::newRow(kind) << kind;
    }
    void aDescriptionThatIsNoFileCountsAsMissing() {
        QFETCH(QString, kind);
        Fixture fixture;
        fixture.makeListed(u"odd"_s);
        const auto makeOdd = [&](const QString& relative) {
            if (kind == u"pipe"_s) fixture.root.makePipe(relative);
            if (kind == u"device"_s) fixture.root.makeDeviceLink(relative);
            if (kind == u"folder"_s) fixture.root.makeFolder(relative);
        };
        // The odd entry first takes the place of the test's own description, so the preview must
        // fall back to the shared one.
        makeOdd(u"odd/c.rtf"_s);
        fixture.root.writeFile(u"c.rtf"_s, rtf("Shared"));
        fixture.showIn(1);
        select(u"odd"_s);
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(), u"Shared"_s);

        // Now the shared description is replaced by an odd entry too, which leaves nothing to fall
        // back on.
        QFile::remove(fixture.root.file(u"c.rtf"_s));
        makeOdd(u"c.rtf"_s);
        // The item is still selected from before, and selecting it again would change nothing.
        // Clearing first makes the next select a real change that runs the preview again.
        control<QListWidget>(promt, "Listtest")->clearSelection();
        select(u"odd"_s);
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 std::vector{messageBox(u"Файл описания не найдён"_s)});
        // The earlier text stays in the preview when no description is found.
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(), u"Shared"_s);
    }

    void withoutAnyDescriptionThePreviewStays() {
        Fixture fixture;
        fixture.makeListed(u"described"_s);
        fixture.root.writeFile(u"described/c.rtf"_s, rtf("Described"));
        fixture.makeListed(u"bare"_s);
        fixture.showIn(1);
        // The order matters: the described test fills the preview first, so that there is a text
        // to keep when the bare one brings up the message.
        select(u"described"_s);
        select(u"bare"_s);
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 std::vector{messageBox(u"Файл описания не найдён"_s)});
        QCOMPARE(control<QTextEdit>(promt, "Text")->toPlainText(), u"Described"_s);
    }

    void nextOpensTheWindowOfTheMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("window");
        QTest::newRow("testing: theory viewer") << 1 << "Test";
        QTest::newRow("editing: test editor") << 2 << "Option";
        QTest::newRow("results: results browser") << 3 << "Res";
        QTest::newRow("no mode: no window") << 0 << QString();
    }
    void nextOpensTheWindowOfTheMode() {
        QFETCH(int, mode);
        QFETCH(QString, window);
        Fixture fixture;
        const TestFolder complete(u"Тест"_s);
        fixture.root.writeFile(u"c.rtf"_s, "shared");
        fixture.showIn(mode);
        select(u"Тест"_s);
        control<QToolButton>(promt, "SpeedButton1")->click();
        QCOMPARE(TestName, u"Тест"_s);
        QVERIFY(!promt->isVisible());
        QVERIFY(!Form1->isVisible());
        const std::vector<std::pair<QString, QWidget*>> windows = {
            {u"Test"_s, ::Test}, {u"Option"_s, Option}, {u"Res"_s, Res}, {u"Creator"_s, Creator}};
        // Each window is compared with the expected name, so one that opens beside the right one
        // fails too. No row expects Creator, and in mode 0 all four must stay hidden.
        for (const auto& [name, form] : windows) QCOMPARE(form->isVisible(), name == window);
    }

    void nextRefusesAFolderWithoutAnswers() {
        Fixture fixture;
        fixture.makeListed(u"half"_s, false);
        // The folder has no description of its own, so without this shared one the selection would
        // add a second message box and the comparison below would fail.
        fixture.root.writeFile(u"c.rtf"_s, "shared");
        fixture.showIn(2);
        select(u"half"_s);
        control<QToolButton>(promt, "SpeedButton1")->click();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 std::vector{messageBox(u"Имя теста задано неверно"_s)});
        // The chosen name is stored even though the folder is refused, and the selection window
        // stays open for another choice.
        QCOMPARE(TestName, u"half"_s);
        QVERIFY(promt->isVisible());
        QVERIFY(!Option->isVisible());
        QVERIFY(!Form1->isVisible());
    }

    void nextWithoutASelectionAsksForOne() {
        Fixture fixture;
        fixture.showIn(1);
        // A marker value: finding it unchanged after the click shows that the button stores no
        // name when nothing is selected.
        TestName = u"before"_s;
        control<QToolButton>(promt, "SpeedButton1")->click();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 std::vector{messageBox(u"Выберите тест в списке."_s)});
        QCOMPARE(TestName, u"before"_s);
        QVERIFY(promt->isVisible());
        QVERIFY(!::Test->isVisible());
    }

    void createLeadsToTheCreationWindow() {
        Fixture fixture;
        fixture.showIn(2);
        control<QToolButton>(promt, "Creat")->click();
        QVERIFY(!promt->isVisible());
        QVERIFY(Creator->isVisible());
        QVERIFY(!Form1->isVisible());
    }

    void helpOpensTheHelpIndex() {
        Fixture fixture;
        fixture.root.writeFile(u"HtmlHelp/index.html"_s);
        fixture.showIn(1);
        control<QToolButton>(promt, "SpeedButton2")->click();
        // The help path is expected to start from the current directory, and the selection window
        // stays open behind the help.
        QCOMPARE(fixture.shell.opened,
                 QStringList{os::join(os::currentDirectory(), u"HtmlHelp/index.html"_s)});
        QVERIFY(promt->isVisible());
    }

    void closingShowsTheMainMenu() {
        Fixture fixture;
        fixture.showIn(1);
        // Closing brings the main menu back, whereas leaving through the next or create button
        // keeps it hidden.
        promt->close();
        QVERIFY(!promt->isVisible());
        QVERIFY(Form1->isVisible());
    }
};

EKZ_TEST_MAIN(SelectionTest)
#include "test_selection.moc"
