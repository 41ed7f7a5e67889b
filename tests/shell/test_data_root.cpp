/*
 * Tests how the shell finds, fills and enters the folder that the program works in. The choice
 * comes from the command line or the user's start settings, an empty folder may be filled from a
 * demo, and entering it changes the working directory of the whole process. For that reason init
 * notes the working directory before a test and cleanup puts it back. The tests share one
 * temporary directory that lives as long as the test object, so they keep apart by using different
 * folder names in it.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "command_line/command_line.h"
#include "data_root.h"
#include "os/os.h"
#include "platform_core/error.h"
#include "scripted_dialogs.h"
#include "shell/data_root.h"
#include "shell/program.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using shell::DataRootChoice;
using testsupport::ScriptedDialogs;

namespace {

// Missing parent folders are made first, so a caller can name a nested path directly. An existing
// file is cut to the new content.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so a comparison proves that the file exists only
// when the expected content is not empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so a dot folder left behind by a set-up would make a comparison
// fail. QDir sorts by name, which gives the expected lists a fixed order.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A small demo data root: a shared file and a test folder with a read-only table, as the
// installed files are.
void makeDemo(const QString& demo) {
    writeFile(demo + u"/menu.jpg"_s, "picture");
    writeFile(demo + u"/Тест/Question.db"_s, "questions");
    // The owner's write bit is missing on purpose: a copy that merely kept these permissions would
    // fail the isWritable check in the copy test.
    QFile::setPermissions(demo + u"/Тест/Question.db"_s, QFile::ReadOwner | QFile::ReadOther);
}

// The start settings of the user, in the temporary home folder.
void writeStartSettings(const QByteArray& content) {
    // This path must stay under the folder that init puts in XDG_CONFIG_HOME, or the settings
    // written here would not be the ones read.
    writeFile(QDir::home().filePath(u".config/ekzamenator/ekzamenator.ini"_s), content);
}

}  // namespace

class DataRootTest : public QObject {
    Q_OBJECT

    QTemporaryDir place_;
    QString previous_;

  private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row.
    void init() {
        previous_ = os::currentDirectory();
        ::qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir::home().filePath(u".config"_s)));
        // Settings left by an earlier row would decide the result of a row that writes none, so
        // the whole folder goes.
        QDir(QDir::home().filePath(u".config"_s)).removeRecursively();
    }
    // This runs after a failed check too, which a restoring line at the end of a test body would
    // not.
    void cleanup() { os::setCurrentDirectory(previous_); }

    void theDemoIsCopiedWholeAndBelongsToTheUser() {
        const QString demo = place_.filePath(u"demo-copied"_s);
        const QString root = place_.filePath(u"новая/папка"_s);
        makeDemo(demo);
        // The folder has not been made yet, nor has its parent: a missing folder counts as empty,
        // and the set-up has to create both levels.
        QVERIFY(shell::isEmptyFolder(root));
        shell::setUpFromDemo(demo, root);
        QCOMPARE(entries(root), (QStringList{u"menu.jpg"_s, u"Тест"_s}));
        QCOMPARE(readFile(root + u"/Тест/Question.db"_s), QByteArray("questions"));
        QVERIFY(QFileInfo(root + u"/Тест/Question.db"_s).isWritable());
        QVERIFY(!shell::isEmptyFolder(root));
    }

    // An entry that cannot be put in place takes those moved before it out again.
    void aFailedSetUpLeavesTheFolderAsItWas() {
        const QString demo = place_.filePath(u"demo-failing"_s);
        const QString root = place_.filePath(u"taken"_s);
        makeDemo(demo);
        // The user's own folder has the same name as one in the demo, which is the clash that
        // makes the set-up fail. The demo's menu.jpg clashes with nothing, so its absence
        // afterwards shows that no partial demo remains.
        writeFile(root + u"/Тест/mine.txt"_s, "the user's");
        QVERIFY_THROWS_EXCEPTION(platform::EInOutError, shell::setUpFromDemo(demo, root));
        QCOMPARE(entries(root), QStringList{u"Тест"_s});
        // Question.db must not have been merged into the user's folder either.
        QCOMPARE(entries(root + u"/Тест"_s), QStringList{u"mine.txt"_s});
    }

    void theUsersDataRootComesFromTheStartSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("folder");
        const QString home = QDir::homePath();
        QTest::newRow("none") << QByteArray() << home + u"/Экзаменатор"_s;
        // The tilde stands for the home folder. Blanks around the equals sign are dropped, while
        // the blank inside the folder name is kept.
        QTest::newRow("in the home folder")
            << QByteArray("[start]\ndata_root = ~/Тесты класса\n") << home + u"/Тесты класса"_s;
        QTest::newRow("absolute") << QByteArray("[start]\ndata_root=/srv/tests\n")
                                  << u"/srv/tests"_s;
        QTest::newRow("empty") << QByteArray("[start]\ndata_root=\n") << home + u"/Экзаменатор"_s;
    }
    void theUsersDataRootComesFromTheStartSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, folder);
        // The row "none" therefore tests a missing settings file, and the row "empty" a file whose
        // value is blank. Both lead to the default folder.
        if (!settings.isEmpty()) writeStartSettings(settings);
        QCOMPARE(shell::usersDataRoot(), folder);
    }

    void anUnknownStartSettingIsReported() {
        writeStartSettings("[start]\ndata_rot=/srv/tests\n");
        // The exception is caught by hand because its text matters: it must name the misspelt key
        // together with its section.
        try {
            shell::usersDataRoot();
            QFAIL("no error");
        } catch (const platform::EInOutError& error) {
            QVERIFY(error.text().contains(u"неизвестный параметр «start/data_rot»"_s));
        }
    }

    // The build's demo (build/demo beside the tests' bin/) fills an empty data root only when
    // the user agrees; either way the program works in that folder.
    void anEmptyDataRootIsSetUpAfterAsking_data() {
        QTest::addColumn<bool>("agree");
        QTest::newRow("set up") << true;
        QTest::newRow("left empty") << false;
    }
    void anEmptyDataRootIsSetUpAfterAsking() {
        QFETCH(bool, agree);
        QVERIFY(!shell::demoDataRoot().isEmpty());
        const QString root = place_.filePath(agree ? u"agreed"_s : u"declined"_s);
        ScriptedDialogs dialogs;
        // The answer has to be scripted beforehand, since the question is asked while
        // enterDataRoot is still running.
        dialogs.willConfirm(agree);
        shell::enterDataRoot({DataRootChoice::Kind::Named, root});
        QCOMPARE(dialogs.takeBoxes().size(), size_t(1));
        QCOMPARE(os::currentDirectory(), root);
        QCOMPARE(QFileInfo::exists(root + u"/menu.jpg"_s), agree);
        // A file inside a subfolder shows that the demo's folders arrive with their contents.
        QCOMPARE(QFileInfo::exists(root + u"/HtmlHelp/main.html"_s), agree);
    }

    void aDataRootWithTestsIsEnteredWithoutAQuestion() {
        const QString root = place_.filePath(u"used"_s);
        // One file, even an empty one, is enough for the folder to count as used. The listing at
        // the end shows that nothing from the demo was added.
        writeFile(root + u"/notes.txt"_s, "");
        ScriptedDialogs dialogs;
        shell::enterDataRoot({DataRootChoice::Kind::Named, root});
        QCOMPARE(os::currentDirectory(), root);
        QCOMPARE(entries(root), QStringList{u"notes.txt"_s});
    }

    void aDataRootThatIsAFileEndsTheStart() {
        const QString file = place_.filePath(u"a file"_s);
        writeFile(file, "");
        ScriptedDialogs dialogs;
        // The failure comes back as an exit code and one message box instead of an exception, and
        // the working directory stays as init found it.
        QCOMPARE(shell::run({DataRootChoice::Kind::Named, file}), shell::kStartFailed);
        const QStringList texts = dialogs.takeTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.first().contains(u"не является папкой"_s));
        QCOMPARE(os::currentDirectory(), previous_);
    }

    void theCommandLineNamesTheDataRootOfTheWindows_data() {
        QTest::addColumn<QStringList>("arguments");
        // For rows with -1 windowsStart must return no value, so their folder column is never
        // compared.
        QTest::addColumn<int>("kind");  // -1: a command
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing") << QStringList() << int(DataRootChoice::Kind::Current) << "";
        QTest::newRow("menu entry")
            << QStringList{u"--user-data-root"_s} << int(DataRootChoice::Kind::Users) << "";
        QTest::newRow("named") << QStringList{u"--data-root"_s, u"/srv/t"_s}
                               << int(DataRootChoice::Kind::Named) << "/srv/t";
        QTest::newRow("a command in it")
            << QStringList{u"--data-root"_s, u"/srv/t"_s, u"--convert"_s, u"x"_s} << -1 << "";
        QTest::newRow("a folder missing") << QStringList{u"--data-root"_s} << -1 << "";
        QTest::newRow("more after the menu's")
            << QStringList{u"--user-data-root"_s, u"x"_s} << -1 << "";
        QTest::newRow("a command") << QStringList{u"--version"_s} << -1 << "";
    }
    void theCommandLineNamesTheDataRootOfTheWindows() {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, folder);
        std::vector<QByteArray> texts{"ekzamenator"};
        for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        // The pointers lead into the arrays held by texts, so texts is filled first and must
        // outlive the call. The reference is not const because data() has to give the stored
        // array's own writable buffer.
        for (QByteArray& text : texts) argv.push_back(text.data());
        const std::optional<DataRootChoice> start =
            shell::windowsStart(int(argv.size()), argv.data());
        QCOMPARE(start.has_value(), kind >= 0);
        if (!start) return;
        QCOMPARE(int(start->kind), kind);
        QCOMPARE(start->folder, folder);
    }
};

EKZ_TEST_MAIN(DataRootTest)
#include "test_data_root.moc"
