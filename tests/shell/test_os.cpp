/*
 * Tests the os functions that the program uses for files and folders: attribute words, listing,
 * finding names whatever their case, making folders, the working directory and telling network
 * file systems apart. The rules that need no disk take their input from data rows. The others work
 * on real files, mostly in a TemporaryDataRoot, and the relative names in them count on that root
 * being the working directory. A folder that cannot be made or entered is reported as
 * platform::EInOutError.
 */
#include <QDir>
#include <QTemporaryDir>

#include "data_root.h"
#include "os/os.h"
#include "platform_core/error.h"
#include "test_main.h"

using testsupport::TemporaryDataRoot;

class OsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The word is a sum of bits: 1 for read-only, 2 for hidden and 16 for a folder, so a hidden
    // read-only file gives 2 + 1 = 3. A leading dot makes a name hidden, except for the entries
    // "." and "..", which keep 16.
    void attributeWord_data() {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("word");
        QTest::newRow("folder") << true << true << "Тест" << 16u;
        QTest::newRow("read-only folder") << true << false << "Тест" << 17u;
        QTest::newRow("hidden folder") << true << true << ".git" << 18u;
        QTest::newRow("dot") << true << true << "." << 16u;
        QTest::newRow("dot dot") << true << true << ".." << 16u;
        QTest::newRow("read-only dot dot") << true << false << ".." << 17u;
        QTest::newRow("file") << false << true << "c.rtf" << 0u;
        QTest::newRow("hidden read-only file") << false << false << ".rc" << 3u;
    }
    void attributeWord() {
        QFETCH(bool, directory);
        QFETCH(bool, writable);
        QFETCH(QString, name);
        QFETCH(uint, word);
        QCOMPARE(uint(os::attributeWord(directory, writable, name)), word);
    }

    void listingHasDotEntriesAndRealAttributes() {
        EKZ_NEEDS_PERMISSIONS();
        TemporaryDataRoot root;
        root.makeFolder("open");
        root.makeFolder("locked");
        root.writeFile("file.txt");
        // Without the owner's write bit the folder gets 16 + 1 = 17. A superuser may write
        // regardless of the bits, so the expected word depends on running with ordinary
        // permissions.
        QFile::setPermissions(root.file("locked"), QFile::ReadOwner | QFile::ExeOwner);
        // The map sorts by name, so the test does not depend on the order in which the folder is
        // listed.
        QMap<QString, uint> words;
        for (const os::Entry& entry : os::listFolder(root.path()))
            words[entry.name] = entry.attributes;
        QCOMPARE(words.keys(), (QStringList{".", "..", "file.txt", "locked", "open"}));
        QCOMPARE(words["open"], 16u);
        QCOMPARE(words["locked"], 17u);
        QCOMPARE(words["file.txt"], 0u);
        // A missing folder gives an empty list, without even the dot entries, and no exception.
        QVERIFY(os::listFolder(root.file("missing")).empty());
    }

    void namesMatchWithoutRegardToCase_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");
        QTest::newRow("as written") << "Тест/Question.db"
                                    << "Тест/Question.db";
        QTest::newRow("upper-case file") << "Тест/QUESTION.DB"
                                         << "Тест/Question.db";
        QTest::newRow("cyrillic folder") << "ТЕСТ/question.db"
                                         << "Тест/Question.db";
        QTest::newRow("help folder") << "HTMLHelp/index.html"
                                     << "HtmlHelp/index.html";
        // A part that is not found leaves the path as it was asked for, so a caller can still use
        // the result to create the file or to name it in a message.
        QTest::newRow("missing keeps the rest") << "Нет/Question.db"
                                                << "Нет/Question.db";
        QTest::newRow("trailing separator") << "тест/"
                                            << "Тест/";
    }
    void namesMatchWithoutRegardToCase() {
        QFETCH(QString, asked);
        QFETCH(QString, found);
        TemporaryDataRoot root;
        root.writeFile("Тест/Question.db");
        root.writeFile("HtmlHelp/index.html");
        // A relative name stays relative and gets only its spelling corrected. The next check asks
        // for the same file by its full path.
        QCOMPARE(os::resolve(asked), found);
        QCOMPARE(os::resolve(root.path() + "/" + asked), root.path() + "/" + found);
    }

    // A name found once is found again cheaply, but never after it is gone.
    void namesFoundAgainFollowRenames() {
        TemporaryDataRoot root;
        root.writeFile("Тест/Question.db");
        const QString asked = root.path() + "/Тест/QUESTION.DB";
        QCOMPARE(os::resolve(asked), root.file("Тест/Question.db"));
        // The rename goes past the os functions, so a spelling remembered from the first call is
        // now out of date and has to be checked against the disk.
        QVERIFY(QFile::rename(root.file("Тест/Question.db"), root.file("Тест/question.DB")));
        QCOMPARE(os::resolve(asked), root.file("Тест/question.DB"));
        QVERIFY(QFile::remove(root.file("Тест/question.DB")));
        // With the file gone, the answer is the name as asked, not the spelling last found.
        QCOMPARE(os::resolve(asked), asked);
    }

    // Only a regular file exists as a file: reading anything else could wait for good.
    void fileExistsOnlyForRegularFiles() {
        TemporaryDataRoot root;
        // This makes index.html a folder, so a name that looks like a file's must not decide the
        // answer.
        root.writeFile("Тест/index.html/page.html");
        root.writeFile("Тест/c.rtf");
        root.makePipe("Тест/pipe.rtf");
        // A link is judged by what it leads to, here a device, and not by being an entry in the
        // folder.
        root.makeDeviceLink("Тест/device.rtf");
        // The existence checks ignore case too, both in the folder and in the file name.
        QVERIFY(os::fileExists("тест/C.RTF"));
        QVERIFY(!os::fileExists("Тест/index.html"));
        QVERIFY(os::folderExists("Тест/index.html"));
        QVERIFY(!os::fileExists("Тест/missing"));
        QVERIFY(!os::fileExists("Тест/PIPE.rtf"));
        QVERIFY(!os::fileExists("Тест/device.rtf"));
    }

    void makeFolderRefusesExistingAndImpossibleFolders() {
        TemporaryDataRoot root;
        os::makeFolder(root.file("new"));
        QVERIFY(QDir(root.file("new")).exists());
        // The causes in the user's words, whatever the system's language.
        const auto refusal = [](const QString& path) {
            // Success gives an empty text, which fails the comparisons below, so a folder made
            // against expectation is noticed.
            try {
                os::makeFolder(path);
            } catch (const platform::EInOutError& error) {
                return error.text();
            }
            return QString();
        };
        QCOMPARE(refusal(root.file("new")),
                 QStringLiteral("Не удаётся создать папку «%1»: такой файл или папка уже есть")
                     .arg(root.file("new")));
        // The parent folder "a" does not exist. Only the last level is ever made, so this is
        // refused instead of creating both.
        QCOMPARE(refusal(root.file("a/b")),
                 QStringLiteral("Не удаётся создать папку «%1»: файл или папка не найдены")
                     .arg(root.file("a/b")));
    }

    // Windows reserves device names whatever their case and even with an extension, so "aux" and
    // "Nul.txt" are refused. The whole name before the dot has to match: CONSOLE only begins like
    // CON, and the port names stop at one digit, which leaves COM10 free.
    void portableNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("portable");
        QTest::newRow("blank inside") << QStringLiteral("Мой тест") << true;
        QTest::newRow("dot inside") << QStringLiteral("a.b") << true;
        QTest::newRow("a device name's start") << QStringLiteral("CONSOLE") << true;
        QTest::newRow("no such port") << QStringLiteral("COM10") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("trailing blank") << QStringLiteral("x ") << false;
        QTest::newRow("trailing dot") << QStringLiteral("x.") << false;
        QTest::newRow("angle bracket") << QStringLiteral("a<b") << false;
        QTest::newRow("pipe") << QStringLiteral("a|b") << false;
        QTest::newRow("control character") << QStringLiteral("a\tb") << false;
        QTest::newRow("device") << QStringLiteral("aux") << false;
        QTest::newRow("device with extension") << QStringLiteral("Nul.txt") << false;
    }
    void portableNames() {
        QFETCH(QString, name);
        QFETCH(bool, portable);
        QCOMPARE(os::isPortableName(name), portable);
    }

    void currentDirectoryIsReadAfresh() {
        TemporaryDataRoot root;
        root.makeFolder("inner");
        os::setCurrentDirectory(root.file("inner"));
        QCOMPARE(os::currentDirectory(), root.file("inner"));
        // A change that fails must leave the working directory alone, as the next line checks.
        QVERIFY_THROWS_EXCEPTION(platform::EInOutError, os::setCurrentDirectory(root.file("no")));
        QCOMPARE(os::currentDirectory(), root.file("inner"));
    }

    void networkFileSystemsAreKnownByTheirType_data() {
        // Sixty-four bits are needed here: 0xFF534D42 is above 0x7FFFFFFF and would turn negative
        // in a signed 32-bit number.
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("nfs") << qint64(0x6969) << true;
        QTest::newRow("smb") << qint64(0x517B) << true;
        QTest::newRow("cifs") << qint64(0xFF534D42) << true;
        QTest::newRow("smb2") << qint64(0xFE534D42) << true;
        QTest::newRow("fuse (sshfs)") << qint64(0x65735546) << true;
        QTest::newRow("ext4") << qint64(0xEF53) << false;
        QTest::newRow("tmpfs") << qint64(0x01021994) << false;
        QTest::newRow("overlay") << qint64(0x794C7630) << false;
    }
    void networkFileSystemsAreKnownByTheirType() {
        QFETCH(qint64, type);
        QFETCH(bool, network);
        QCOMPARE(os::isNetworkFileSystemType(type), network);
    }

    void aLocalFolderIsNotOnTheNetwork() {
        QTemporaryDir folder;
        QVERIFY(!os::onNetworkFileSystem(folder.path()));
        // A path that does not exist yet must get an answer too, so the question can be asked
        // before a database file is created there.
        QVERIFY(!os::onNetworkFileSystem(folder.filePath(QStringLiteral("not yet made.db"))));
    }
};

EKZ_TEST_MAIN(OsTest)
#include "test_os.moc"
