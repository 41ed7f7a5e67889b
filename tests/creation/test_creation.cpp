/*
 * Drives the window that creates a new test, Creator, through its own controls and checks what the
 * user sees and what lands on disk. Every test builds a Fixture, which supplies a temporary data
 * root, scripted dialogs and a recorded shell, and then shows the window. A test types into the
 * fields, clicks, and afterwards takes the boxes that were shown and compares the folders, the
 * description box and the progress bar. Relative paths depend on the current directory, which is
 * the data root, so some tests move it on purpose. Where a dialog has to change the file system
 * before it answers, Acting puts another set of dialogs in front for a while.
 */
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <functional>

#include "control.h"
#include "creation/create.h"
#include "data_root.h"
#include "os/os.h"
#include "platform/dialogs.h"
#include "platform_core/rich_text.h"
#include "program_world.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/table.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using testsupport::control;
using testsupport::messageBox;
using testsupport::ScriptedDialogs;

namespace {

// The text that the description box shows at the start. Tests compare with it to prove that
// nothing was loaded, and a test created without another description gets it in its c.rtf.
const QString kStartingText =
    u"Выводится при выборе теста.\nСодержит ИМЯ автора, Название теста и т. д.\n"
    u"Представляет собой файл *.rtf"_s;
const QString kFilter = u"Файлы RTF|*.rtf|Файлы TXT|*.txt"_s;

// The text goes in unescaped, so it must not hold braces or backslashes unless they are meant as
// RTF.
QByteArray rtf(const QByteArray& text) { return "{\\rtf1\\ansi " + text + "}"; }

// Hidden entries are listed too, so that a stray hidden file left by a failed creation is noticed.
// A folder that does not exist gives an empty list, the same as an empty folder.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Compares by plain text: the markup of the saved file may vary, while its readable contents must
// not.
QString textOfRichFile(const QString& path) {
    QTextDocument document;
    platform::loadRichText(document, path);
    return document.toPlainText();
}

// Requires exactly one box, so a second message after the error fails as well. The wording of the
// error is not compared.
bool onlyOneErrorBox(const std::vector<ScriptedDialogs::Box>& boxes) {
    return boxes.size() == 1 && boxes[0].kind == ScriptedDialogs::Kind::Error &&
           boxes[0].caption == u"Ekzamenator"_s;
}

// An open-file dialog that does something to the file system, as the user may, before it
// answers; every other box goes on to the dialogs in use before it.
class ActingDialogs : public platform::Dialogs {
  public:
    // Keeps a reference to the dialogs behind it and does not own them; they must outlive this
    // object.
    ActingDialogs(std::function<void()> act, std::optional<QString> answer, Dialogs& next)
        : act_(std::move(act)), answer_(std::move(answer)), next_(next) {}

    std::optional<QString> openFile(const QString&) override {
        // The action runs before the answer is returned, as if the user had changed something
        // while the dialog was open. The call is not passed on, so the dialogs behind never record
        // an open-file box.
        act_();
        return answer_;
    }
    void message(const QString& text) override { next_.message(text); }
    void error(const QString& text) override { next_.error(text); }
    bool confirm(const QString& text) override { return next_.confirm(text); }
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& value) override {
        return next_.input(title, prompt, value);
    }
    std::optional<QString> openPicture() override { return next_.openPicture(); }

  private:
    std::function<void()> act_;
    std::optional<QString> answer_;
    Dialogs& next_;
};

// Puts acting dialogs in front of the ones in use while it lives.
class Acting {
  public:
    // The dialogs in use are looked up while the new ones are being built, before install()
    // replaces them. What install() returns is kept in previous_, which keeps the reference inside
    // ActingDialogs valid.
    Acting(std::function<void()> act, std::optional<QString> answer)
        : previous_(platform::Dialogs::install(std::make_unique<ActingDialogs>(
              std::move(act), std::move(answer), platform::Dialogs::current()))) {}
    // Puts the former dialogs back. An Acting must therefore end before the Fixture whose dialogs
    // it borrowed, which the tests ensure with an inner block.
    ~Acting() { platform::Dialogs::install(std::move(previous_)); }

  private:
    std::unique_ptr<platform::Dialogs> previous_;
};

}  // namespace

class CreationTest : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ProgramWorld {
        // The base class is built before this body runs, so the data root and the windows are
        // there when Creator is used.
        Fixture() {
            MenuMode = 2;
            Creator->Show();
        }
        // click() returns after the handlers have run, so boxes and files can be checked right
        // after this call.
        void create(const QString& name) const {
            control<QLineEdit>(Creator, "Dir")->setText(name);
            control<QPushButton>(Creator, "BitBtn1")->click();
        }
    };

  private Q_SLOTS:
    void controlsCarryTheirTexts_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("hint");
        // The object name of the control doubles as the name of the row. Controls without a hint
        // leave the last argument out and are then expected to have an empty one.
        const auto row = [](const char* name, const QString& text, QRect geometry,
                            const QString& hint = {}) {
            QTest::newRow(name) << QString::fromLatin1(name) << text << geometry << hint;
        };
        row("Labe", u"Создание теста"_s, {368, 160, 80, 13});
        row("Label3", u"Путь к файлу описания теста (файл будет скопирован )"_s, {0, 184, 281, 13});
        row("Label5", u"Имя папки, которая будет содержать тест"_s, {0, 160, 216, 13});
        row("Label4", u"Для прикрепления  к тесту  теории нажмите сюда>"_s, {0, 232, 348, 19});
        row("Label6", u"Если поля заполнены правильно, откроется окошко"_s, {0, 248, 351, 19});
        // The blanks at the end belong to the expected text. They are built by count, here 10,
        // because a miscounted run of blanks is hard to see in a literal.
        row("Label7", u"Скопируйте туда файлы теории (html-формат),"_s + QString(10, u' '),
            {0, 264, 353, 19});
        row("Label8", u"связанные друг с другом"_s + QString(47, u' '), {0, 280, 354, 19});
        row("Label9", u"Имя первого отображаемого файла index.html"_s + QString(13, u' '),
            {0, 296, 354, 19});
        row("BitBtn1", u"&Create"_s, {368, 192, 81, 25}, u"Нажмите для создания теста"_s);
        row("BitBtn2", u"C&lose"_s, {368, 224, 81, 25}, u"Перход в главное меню"_s);
        row("Button1", u"..."_s, {336, 200, 25, 21});
        row("Edit3", QString(), {0, 200, 337, 21});
        row("Dir", QString(), {224, 160, 129, 21}, u"НЕ может быть пустым и содержать пробелы"_s);
    }
    void controlsCarryTheirTexts() {
        // This variable hides the control() helper within the function, so the widget is looked up
        // with findChild below.
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(QString, hint);
        Fixture fixture;
        const QWidget* widget = Creator->findChild<QWidget*>(control);
        QVERIFY(widget);
        // The rows mix labels, buttons and line edits. Reading "text" as a property works for all
        // of them without a cast to the concrete class.
        QCOMPARE(widget->property("text").toString(), text);
        QCOMPARE(widget->geometry(), geometry);
        // The hint belongs in the status tip. The tool tip must stay empty, so the same words do
        // not pop up beside the mouse as well.
        QCOMPARE(widget->statusTip(), hint);
        QCOMPARE(widget->toolTip(), QString());
    }

    void startsWithTheInstructionsInTheDescription() {
        Fixture fixture;
        QCOMPARE(Creator->windowTitle(), u"Создание теста"_s);
        QCOMPARE(control<QGroupBox>(Creator, "GroupBox2")->title(), u"Файл описания теста"_s);
        QCOMPARE(control<QGroupBox>(Creator, "GroupBox2")->geometry(), QRect(0, 0, 460, 153));
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->geometry(), QRect(2, 15, 456, 136));
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), kStartingText);
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->minimum(), 0);
        // The bar runs from 0 to 4. A refused creation leaves it at 0 and a finished one at 4,
        // which other tests check.
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->maximum(), 4);
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->value(), 0);
    }

    void emptyFolderNameMakesNothing() {
        Fixture fixture;
        fixture.create(QString());
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 std::vector{messageBox(u"Имя тесто не существует"_s)});
        // The data root must stay empty: the name is refused before anything is written.
        QCOMPARE(entriesOf(fixture.root.path()), QStringList());
        QVERIFY(!promt->isVisible());
    }

    void anExistingTestIsLeftAlone_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("same name") << u"Тест"_s;
        // The name differs from the folder's in case alone. It must be refused even where the file
        // system would allow both side by side.
        QTest::newRow("other case") << u"тЕСТ"_s;
    }
    void anExistingTestIsLeftAlone() {
        QFETCH(QString, typed);
        Fixture fixture;
        // With Answer.db in it the folder counts as a test and gets the plain message. A folder
        // without that file leads to an error box, which the next test checks.
        fixture.root.writeFile(u"Тест/Answer.db"_s, "answers");
        fixture.root.writeFile(u"Тест/c.rtf"_s, "old description");
        fixture.create(typed);
        QCOMPARE(fixture.dialogs.takeBoxes(), std::vector{messageBox(u"Тест уже существует"_s)});
        QCOMPARE(entriesOf(fixture.root.file(u"Тест"_s)),
                 (QStringList{u"Answer.db"_s, u"c.rtf"_s}));
        QFile description(fixture.root.file(u"Тест/c.rtf"_s));
        QVERIFY(description.open(QIODevice::ReadOnly));
        // The old description must be unchanged byte for byte, which shows that the refusal comes
        // before c.rtf is written.
        QCOMPARE(description.readAll(), QByteArray("old description"));
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->value(), 0);
    }

    void aFolderThatCannotBeMadeMakesNothing_data() {
        QTest::addColumn<QString>("name");
        // The path that a careless creation would leave behind, relative to the data root. It is
        // empty where the name means a folder that is there already.
        QTest::addColumn<QString>("madeIfNotRefused");
        QTest::newRow("folder exists without Answer.db") << u"half"_s << QString();
        QTest::newRow("a path below a folder") << u"half/deeper"_s << u"half/deeper"_s;
        QTest::newRow("a backslash") << u"half\\deeper"_s << u"half\\deeper"_s;
        QTest::newRow("the parent") << u"../outside"_s << u"outside"_s;
        QTest::newRow("dot-dot") << u".."_s << QString();
        QTest::newRow("dot") << u"."_s << QString();
        // Names some file system cannot hold, or holds as another name.
        QTest::newRow("trailing blank") << u"Новый "_s << u"Новый "_s;
        QTest::newRow("trailing dot") << u"Новый."_s << u"Новый."_s;
        QTest::newRow("a colon") << u"Тест: дроби"_s << u"Тест: дроби"_s;
        QTest::newRow("a question mark") << u"Что?"_s << u"Что?"_s;
        QTest::newRow("a reserved name") << u"con"_s << u"con"_s;
        QTest::newRow("a reserved name with extension") << u"LPT1.txt"_s << u"LPT1.txt"_s;
    }
    void aFolderThatCannotBeMadeMakesNothing() {
        QFETCH(QString, name);
        QFETCH(QString, madeIfNotRefused);
        Fixture fixture;
        // The data root is a folder below the temporary one, so that nothing escapes it.
        fixture.root.writeFile(u"root/half/Question.db"_s);
        // Done after the Fixture is built, since the current directory is what the window takes as
        // its data root.
        os::setCurrentDirectory(fixture.root.file(u"root"_s));
        fixture.create(name);
        QVERIFY(onlyOneErrorBox(fixture.dialogs.takeBoxes()));
        // Checks the level above the data root, where a name such as ../outside would show up; the
        // next two lines check the root itself and the folder inside it.
        QCOMPARE(entriesOf(fixture.root.path()), QStringList{u"root"_s});
        QCOMPARE(entriesOf(fixture.root.file(u"root"_s)), QStringList{u"half"_s});
        QCOMPARE(entriesOf(fixture.root.file(u"root/half"_s)), QStringList{u"Question.db"_s});
        if (!madeIfNotRefused.isEmpty())
            QVERIFY(!QFileInfo::exists(fixture.root.file(u"root/"_s + madeIfNotRefused)));
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->value(), 0);
        QVERIFY(!promt->isVisible());
    }

    void createsTheTestAndListsIt() {
        Fixture fixture;
        // A blank inside the name is accepted, unlike the one at the end of a name that the
        // previous test has refused.
        fixture.create(u"Мой тест"_s);
        QCOMPARE(fixture.dialogs.takeBoxes(), std::vector{messageBox(u"Тест создан!"_s)});
        const QString folder = fixture.root.file(u"Мой тест"_s);
        QStringList files = entriesOf(folder);
        // QDir sorts without regard to case by default, while this sort goes by character code and
        // puts capitals first. That is the order of the list below, with c.rtf after Verify.db.
        files.sort();
        QCOMPARE(files, (QStringList{u"Answer.db"_s, u"Question.db"_s, u"Verify.db"_s, u"c.rtf"_s,
                                     u"user.db"_s}));
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->value(), 4);
        QVERIFY(Creator->isVisible());
        QVERIFY(promt->isVisible());
        QVERIFY(control<QToolButton>(promt, "Creat")->isVisibleTo(promt));
        // Exactly one entry: none would mean that the list was not refreshed, and two that the
        // test was added twice.
        QCOMPARE(control<QListWidget>(promt, "Listtest")
                     ->findItems(u"Мой тест"_s, Qt::MatchExactly)
                     .size(),
                 1);

        QFile description(folder + u"/c.rtf"_s);
        QVERIFY(description.open(QIODevice::ReadOnly));
        QVERIFY(description.readAll().startsWith("{\\rtf"));
        QCOMPARE(textOfRichFile(folder + u"/c.rtf"_s), kStartingText);

        store::Table results;
        results.SetDatabaseName(folder);
        // The file is called user.db, so opening it under this name also shows that table names
        // are found regardless of case.
        results.SetTableName(u"USER.DB"_s);
        results.open();
        QCOMPARE(results.recordCount(), 0);
        for (const QString& index : {u"Nam"_s, u"DTA"_s, u"Bal"_s})
            QVERIFY(results.indexNames().contains(index, Qt::CaseInsensitive));
        results.SetIndexName(u"Nam"_s);

        promt->Hide();
        // A second test made from the same window. The bar must end at 4 again and not count on
        // from the first run.
        fixture.create(u"second"_s);
        QCOMPARE(fixture.dialogs.takeBoxes(), std::vector{messageBox(u"Тест создан!"_s)});
        QCOMPARE(control<QProgressBar>(Creator, "ProgressBar1")->value(), 4);
    }

    void aTypedPathLoadsAsSoonAsTheFileExists() {
        Fixture fixture;
        fixture.root.writeFile(u"about.txt"_s, "Автор: Иванов\nТема: дроби");
        control<QLineEdit>(Creator, "Edit3")->setFocus();
        QTest::keyClicks(control<QLineEdit>(Creator, "Edit3"), u"about.tx"_s);
        // "about.tx" names no file yet, so the description is untouched; the last letter completes
        // the name and loads the file with no further key or click.
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), kStartingText);
        QTest::keyClicks(control<QLineEdit>(Creator, "Edit3"), u"t"_s);
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(),
                 u"Автор: Иванов\nТема: дроби"_s);

        fixture.create(u"Дроби"_s);
        QCOMPARE(fixture.dialogs.takeBoxes(), std::vector{messageBox(u"Тест создан!"_s)});
        const QString written = fixture.root.file(u"Дроби/c.rtf"_s);
        QFile description(written);
        QVERIFY(description.open(QIODevice::ReadOnly));
        // The source was a plain text file, but the description is saved as RTF whatever it was
        // loaded from.
        QVERIFY(description.readAll().startsWith("{\\rtf"));
        QCOMPARE(textOfRichFile(written), u"Автор: Иванов\nТема: дроби"_s);
    }

    // Tab goes on along the tab order instead of typing into c.rtf; Ctrl+Tab types a tab.
    void tabLeavesTheDescriptionBox() {
        Fixture fixture;
        // Qt reports no focus widget while no window of the program is active, so the check after
        // the Tab key needs this.
        QApplication::setActiveWindow(Creator);
        control<QTextEdit>(Creator, "RECaption")->setFocus();
        QTest::keyClick(control<QTextEdit>(Creator, "RECaption"), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control<QPushButton>(Creator, "BitBtn1"));
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), kStartingText);
        // Moves the cursor to the front, so that the typed tab lands before the text, where the
        // comparison expects it.
        control<QTextEdit>(Creator, "RECaption")->moveCursor(QTextCursor::Start);
        QTest::keyClick(control<QTextEdit>(Creator, "RECaption"), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), u"\t"_s + kStartingText);
    }

    void aTypedPathOfNoFileChangesNothing() {
        Fixture fixture;
        // Relative to the fresh data root, so that no prefix typed on the way names a file.
        QTest::keyClicks(control<QLineEdit>(Creator, "Edit3"), u"missing.rtf"_s);
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), kStartingText);
    }

    void fileDialog_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("fails");
        QTest::newRow("cancelled") << QString() << kStartingText << false;
        QTest::newRow("rich text") << u"about.rtf"_s << u"Rich"_s << false;
        QTest::newRow("unreadable") << u"locked.rtf"_s << kStartingText << true;
    }
    void fileDialog() {
        // The unreadable row takes all permissions from a file. A user such as root can read it
        // all the same, and the row would then fail for no fault of the window.
        EKZ_NEEDS_PERMISSIONS();
        QFETCH(QString, chosen);
        QFETCH(QString, description);
        QFETCH(bool, fails);
        Fixture fixture;
        fixture.root.writeFile(u"about.rtf"_s, rtf("Rich"));
        fixture.root.writeFile(u"locked.rtf"_s, rtf("Locked"));
        QFile::setPermissions(fixture.root.file(u"locked.rtf"_s), {});
        // Names no file, so it loads nothing. It is there to show whether a cancelled or failed
        // choice leaves the typed path alone.
        control<QLineEdit>(Creator, "Edit3")->setText(u"typed before"_s);
        const QString dataRoot = os::currentDirectory();
        const QString path = chosen.isEmpty() ? QString() : fixture.root.file(chosen);
        // An empty optional stands for a cancelled dialog, which is not the same as an answer with
        // an empty path.
        fixture.dialogs.willOpenFile(chosen.isEmpty() ? std::nullopt : std::optional(path));

        control<QPushButton>(Creator, "Button1")->click();
        std::vector<ScriptedDialogs::Box> boxes = fixture.dialogs.takeBoxes();
        QVERIFY(!boxes.empty());
        QCOMPARE(boxes.front().kind, ScriptedDialogs::Kind::OpenFile);
        QCOMPARE(boxes.front().text, kFilter);
        // Takes the open-file box off the list, so that what is left is either nothing or the
        // single error box.
        boxes.erase(boxes.begin());
        QCOMPARE(onlyOneErrorBox(boxes), fails);
        if (!fails) QVERIFY(boxes.empty());
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), description);
        // The chosen path replaces the typed one after a successful load; in the two other rows
        // the field keeps what it held.
        QCOMPARE(control<QLineEdit>(Creator, "Edit3")->text(),
                 chosen.isEmpty() || fails ? u"typed before"_s : path);
        QCOMPARE(os::currentDirectory(), dataRoot);
    }

    void theDataRootIsSetBackAfterTheDialog() {
        Fixture fixture;
        fixture.root.writeFile(u"elsewhere/about.rtf"_s, rtf("From elsewhere"));
        const QString dataRoot = os::currentDirectory();
        {
            // The dialog leaves the current directory in another folder and answers with a
            // relative path. The file exists only there, so the path has to be resolved against
            // that folder, while the data root must be current again afterwards.
            const Acting acting([&] { os::setCurrentDirectory(fixture.root.file(u"elsewhere"_s)); },
                                u"about.rtf"_s);
            control<QPushButton>(Creator, "Button1")->click();
        }
        QCOMPARE(os::currentDirectory(), dataRoot);
        QCOMPARE(control<QTextEdit>(Creator, "RECaption")->toPlainText(), u"From elsewhere"_s);
    }

    void aDataRootThatVanishedDuringTheDialogIsReported() {
        Fixture fixture;
        fixture.root.makeFolder(u"root"_s);
        os::setCurrentDirectory(fixture.root.file(u"root"_s));
        {
            const Acting acting(
                [&] {
                    // Leaves the folder before removing it, since some systems refuse to remove
                    // the current directory. rmdir() works on empty folders, and nothing was
                    // written into this one.
                    os::setCurrentDirectory(fixture.root.path());
                    QDir(fixture.root.path()).rmdir(u"root"_s);
                },
                std::nullopt);
            control<QPushButton>(Creator, "Button1")->click();
        }
        // The dialog was cancelled, yet the failed return to the data root must be reported.
        // ActingDialogs passes the error box on to the scripted dialogs, where it is found here.
        QVERIFY(onlyOneErrorBox(fixture.dialogs.takeBoxes()));
    }

    void theArrowOpensTheTestFolder() {
        Fixture fixture;
        control<QLineEdit>(Creator, "Dir")->setText(u"not yet made"_s);
        QTest::mouseClick(control<platform::Image>(Creator, "Image1"), Qt::LeftButton);
        // The folder does not exist yet and is passed to the shell all the same, as a full path
        // with a separator at its end. The shell of the fixture records the path, so it can be
        // compared here.
        QCOMPARE(
            fixture.shell.opened,
            QStringList{os::join(os::currentDirectory(), u"not yet made"_s) + QDir::separator()});
    }

    void closingShowsTheMainMenu_data() {
        QTest::addColumn<bool>("byTheButton");
        QTest::newRow("close button") << true;
        QTest::newRow("frame close box") << false;
    }
    // The button and the frame's close box must end alike: this window hidden and the main menu
    // shown.
    void closingShowsTheMainMenu() {
        QFETCH(bool, byTheButton);
        Fixture fixture;
        if (byTheButton)
            control<QPushButton>(Creator, "BitBtn2")->click();
        else
            Creator->close();
        QVERIFY(!Creator->isVisible());
        QVERIFY(Form1->isVisible());
    }
};

EKZ_TEST_MAIN(CreationTest)
#include "test_creation.moc"
