/*
 * Builds old-format test folders in a temporary data root, converts them and checks the outcome
 * through the program's own tables and through the bytes on disk. A Fixture writes the old files,
 * a test may damage them, and a snapshot taken just before the conversion is compared with one
 * taken after it. The conversion is reached in three ways: directly as a function, as the command
 * inside this process, and as a separate program where exit codes or a kill matter. Successful
 * runs must move the originals to "Paradox" byte for byte; refused runs must leave the snapshot
 * equal.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <ctime>
#include <map>

#include "conversion/conversion.h"
#include "data_root.h"
#include "old_test_writer.h"
#include "platform_core/error.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/table.h"
#include "test_folder.h"
#include "test_main.h"
#include "traced_program.h"

using testsupport::OldTest;

namespace {

// One plain colour, stored the way the program stores pictures, so the converted field can be
// compared byte for byte with what was written.
QByteArray picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return store::graphicValue(image);
}

// The sentence has 58 characters with its last space: four copies give 232, the fifth gives 290,
// and left() cuts that to exactly 255.
QString cyrillic255() {
    QString text;
    while (text.size() < 255) text += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    return text.left(255);
}

// Ten copies of 37 characters make 370, with line breaks inside, so a text cut at 255 characters
// or a changed line ending would show in the comparison.
const QString kLongBand = QString("Отлично.\r\nВы хорошо знаете предмет.\r\n").repeated(10);

// A test with keys that have gaps (deleted records), the last keys given beyond the records,
// a picture, a text of 255 Cyrillic characters, empty values and a grade text in the .MB file.
OldTest sampleTest() {
    OldTest test;
    // Each entry is key, number, text, seconds and picture. The seconds cover 30, no value and 0,
    // because 0 must stay a value and not turn into null.
    test.questions = {{2, 1, "Сколько углов у треугольника?", 30, picture(40, 30, Qt::red)},
                      {5, 1, cyrillic255(), std::nullopt, {}},
                      {9, 2, "Чему равна сумма углов?", 0, picture(16, 16, Qt::blue)}};
    // Each entry is key, question key, value and text. The values include none at all and a
    // negative one, which must come through as null and -1.
    test.answers = {{1, 2, 1, "Три"},
                    {3, 2, std::nullopt, "Четыре"},
                    {4, 5, 2, "Да"},
                    {8, 9, 5, "180°"},
                    {11, 9, -1, "360°"}};
    test.bands = {{5, "Плохо"}, {10, kLongBand}};
    test.results = {{3, "Иванов Иван", QDateTime(QDate(2003, 5, 17), QTime(10, 15, 42)), 7},
                    {4, "Петрова", QDateTime(QDate(2003, 5, 18), QTime(9, 0, 1)), 10},
                    {10, "Аноним", QDateTime(QDate(2004, 1, 31), QTime(23, 59, 59)), -2}};
    // The highest question key present is 9 and the highest result key is 10, so these larger
    // counters stand for records that were deleted. A new key worked out from the records alone
    // would be 10 or 11 instead of 13 or 12.
    test.lastQid = 12;
    test.lastResultId = 11;
    return test;
}

// Every file below the folder with its bytes, by path relative to it.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // The map is ordered by path, so two snapshots are equal whatever order the directory was read
    // in, and a file added, lost or changed makes them differ.
    std::map<QString, QByteArray> files;
    // Hidden entries are included so that a leftover work folder is noticed. QDir::System is left
    // out, so pipes are not listed and the loop never blocks trying to read one.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Folders get a fixed marker instead of bytes, which makes even an empty leftover folder
        // count as a difference. For files the comma expression opens first and then yields the
        // contents.
        files[base.relativeFilePath(path)] = it.fileInfo().isDir()
                                                 ? QByteArray("<folder>")
                                                 : (file.open(QIODevice::ReadOnly), file.readAll());
    }
    return files;
}

// Reads the chosen fields of every record, in table order, through the program's own table class.
// Callers match rows with the sample data by position, so the sample lists its records in
// ascending key order.
std::vector<QVariantList> rows(const QString& folder, const QString& table,
                               const QStringList& fields) {
    store::Table t(table);
    t.SetDatabaseName(folder);
    t.open();
    std::vector<QVariantList> result;
    for (t.first(); !t.eof(); t.next()) {
        QVariantList row;
        for (const QString& field : fields) row << t.fieldByName(field).value();
        result.push_back(row);
    }
    return result;
}

// Inserts a record with only the required field set; its key.
int insertRecord(const QString& folder, const QString& table, const QString& required,
                 const QString& key) {
    store::Table t(table);
    t.SetDatabaseName(folder);
    t.open();
    t.insert();
    // Set from a string because the same helper fills the numeric "Number" of a question and the
    // "Name" of a result.
    t.fieldByName(required).setAsString("1");
    t.post();
    // Read after post(), while the table still stands on the new record, so this is the key the
    // table itself gave.
    return t.fieldByName(key).asInteger();
}

// Gives the text of the conversion's error, or an empty string when it succeeded. Just
// platform::Error is caught; another exception type goes on to the test and fails it there.
QString conversionError(const QString& folder) {
    try {
        store::conversion::convertTestFolder(folder);
    } catch (const platform::Error& error) {
        return error.text();
    }
    return QString();
}

// Filled by both runProgram and convertCommand, so a test checks a real process and an in-process
// run in the same way.
struct CommandRun {
    int exitCode;
    QString out;
    QString err;
};

// Starts the program, or another one given as the second argument, waits up to a minute and
// collects both streams as UTF-8. The killing test passes strace here and gives it the program as
// an argument.
CommandRun runProgram(const QStringList& arguments, const QString& program = EKZ_PROGRAM) {
    QProcess process;
    process.setProcessEnvironment(testsupport::tracedEnvironment());
    process.start(program, arguments);
    process.waitForFinished(60000);
    // A process ended by a signal has no meaningful exit code, so it is reported as -1, apart from
    // the 0, 1 and 2 that the command returns.
    return {process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The command run in this process, for the cases that need no program of their own.
CommandRun convertCommand(const QStringList& folders) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = store::conversion::convertFolders(folders, outStream, errStream);
    return {code, out, err};
}

// The names at the top of a folder, hidden ones included.
QStringList topNames(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// In the order topNames gives: the name sort is case-sensitive, so "user.db" comes after the
// capitalised names. Being the full list, it also rules out a leftover work folder or journal.
const QStringList kConvertedTop = {"Answer.db", "Paradox", "Question.db", "Verify.db", "user.db"};

}  // namespace

// Covers the full conversion, failures that must change nothing, interrupted runs and damaged
// input. Each test makes its own Fixture, so no test sees folders another one converted.
class ConversionTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared before the folder because the folder's path is taken from it, and members are
        // initialised in order of declaration.
        testsupport::TemporaryDataRoot root;
        QString folder = root.file("Геометрия");
        QStringList oldFiles;
        // Takes the test to write, so a case can alter the sample before it reaches the disk.
        Fixture(const OldTest& test = sampleTest()) {
            root.makeFolder("Геометрия");
            testsupport::ParadoxOptions options;
            options.codePage = 866;  // wrong, as in many Russian tables
            // Small blocks spread even this sample over several: three questions need two blocks
            // and five answers need three, so reading has to follow from block to block. The test
            // that damages a time also counts on the second result lying in the first block.
            options.recordsPerBlock = 2;
            // The names are relative to the folder, which lets them serve both as snapshot keys
            // and, after "Paradox/", as the names of the moved originals.
            oldFiles = testsupport::writeOldTest(folder, test, options);
        }
    };

  private Q_SLOTS:
    void convertsEveryRecordAndKeepsTheOriginals() {
        Fixture fixture;
        const auto before = snapshot(fixture.folder);
        QVERIFY(store::conversion::isOldTestFolder(fixture.folder));
        store::conversion::convertTestFolder(fixture.folder);
        // The same check must now say no, or a second command would try to convert the converted
        // test again.
        QVERIFY(!store::conversion::isOldTestFolder(fixture.folder));

        const OldTest test = sampleTest();
        const auto questions =
            rows(fixture.folder, "Question.db", {"Qid", "Text", "Number", "SecForAnsw", "Pict"});
        // Compared before the loop, which indexes the sample by the converted rows and would run
        // past its end if there were more of them.
        QCOMPARE(questions.size(), test.questions.size());
        for (size_t i = 0; i < questions.size(); ++i) {
            const auto& q = test.questions[i];
            QCOMPARE(questions[i][0].toInt(), q.qid);
            QCOMPARE(questions[i][1].toString(), q.text);
            QCOMPARE(questions[i][2].toInt(), q.number);
            // Compares being null and not the number: question 9 with 0 seconds must not be null,
            // question 5 without a value must be.
            QCOMPARE(questions[i][3].isNull(), !q.seconds.has_value());
            QCOMPARE(questions[i][4].toByteArray(), q.picture);
        }
        QCOMPARE(questions[1][1].toString().size(), 255);

        const auto answers = rows(fixture.folder, "Answer.db", {"Aid", "Qid", "Value", "Text"});
        QCOMPARE(answers.size(), test.answers.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            QCOMPARE(answers[i][0].toInt(), test.answers[i].aid);
            QCOMPARE(answers[i][1].toInt(), test.answers[i].qid);
            QCOMPARE(answers[i][2].isNull(), !test.answers[i].value.has_value());
            QCOMPARE(answers[i][3].toString(), test.answers[i].text);
        }
        const auto bands = rows(fixture.folder, "Verify.db", {"Ball", "Text"});
        // The second band is the one with the 370-character text, which has to come back whole
        // from the .MB file.
        QCOMPARE(bands[1], (QVariantList{10, kLongBand}));

        const auto results = rows(fixture.folder, "user.db", {"ID", "Name", "DT", "Ball"});
        QCOMPARE(results.size(), test.results.size());
        for (size_t i = 0; i < results.size(); ++i)
            QCOMPARE(results[i], (QVariantList{test.results[i].id, test.results[i].name,
                                               test.results[i].time, test.results[i].ball}));

        // The originals are in "Paradox" as they were; nothing else moved or went.
        const auto after = snapshot(fixture.folder);
        for (const QString& file : fixture.oldFiles) {
            QVERIFY2(after.count("Paradox/" + file), qPrintable(file));
            QCOMPARE(after.at("Paradox/" + file), before.at(file));
        }
        QStringList top;
        for (const auto& [path, bytes] : after)
            if (!path.contains('/')) top << path;
        QCOMPARE(top, (QStringList{"Answer.db", "Paradox", "Question.db", "Verify.db", "user.db"}));
    }

    // Keys deleted before the conversion are not given again.
    void newRecordsTakeKeysAfterTheLastGiven() {
        Fixture fixture;
        store::conversion::convertTestFolder(fixture.folder);
        // The old table's last key is 12 although its highest record is 9, so the next key is 13.
        QCOMPARE(insertRecord(fixture.folder, "Question.db", "Number", "Qid"), 13);
        // Likewise the last key 11 gives 12, while the highest result present is 10.
        QCOMPARE(insertRecord(fixture.folder, "user.db", "Name", "ID"), 12);
    }

    // A failure at any step leaves the folder as it was: here the last file to be moved finds
    // its name taken in "Paradox" after the others have moved.
    void failureHalfwayChangesNothing_data() {
        QTest::addColumn<QString>("damage");
        // The rows fail at different stages: one when files are moved, one when a table is read
        // and one when a value is put into a required field.
        QTest::newRow("name taken in Paradox") << "taken";
        QTest::newRow("answer table cut short") << "cut";
        QTest::newRow("required value empty") << "empty";
    }
    void failureHalfwayChangesNothing() {
        QFETCH(QString, damage);
        OldTest test = sampleTest();
        // The third answer loses its text "Да" before the fixture writes the files. The error must
        // then name the field «Text».
        if (damage == "empty") test.answers[2].text.clear();
        Fixture fixture(test);
        if (damage == "taken") fixture.root.writeFile("Геометрия/Paradox/user.Y02", "stray");
        if (damage == "cut") QVERIFY(QFile(fixture.folder + "/Answer.db").resize(3000));
        // Taken after the damage, so the stray file or the shortened table is itself part of what
        // has to stay unchanged.
        const auto before = snapshot(fixture.folder);
        const QString error = conversionError(fixture.folder);
        QVERIFY(!error.isEmpty());
        // The text must name the damaged file with its full path, so that the user can find it
        // among several tests.
        if (damage == "cut")
            QVERIFY2(error.contains(fixture.folder + "/Answer.db"), qPrintable(error));
        if (damage == "empty") QVERIFY2(error.contains("«Text»"), qPrintable(error));
        QCOMPARE(snapshot(fixture.folder), before);
    }

    void folderThatCannotBeWrittenIsRefused() {
        EKZ_NEEDS_PERMISSIONS();
        Fixture fixture;
        const auto before = snapshot(fixture.folder);
        // Reading and entering stay allowed, so the tables can still be read, but no entry can be
        // created or renamed in the folder.
        QFile::setPermissions(fixture.folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString error = conversionError(fixture.folder);
        // Write access comes back before the first check, because a failed check leaves the
        // function at once and the temporary folder could not be emptied then.
        QFile::setPermissions(fixture.folder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(error.contains("на компьютере, где папка теста доступна для записи"),
                 qPrintable(error));
        QCOMPARE(snapshot(fixture.folder), before);
    }

    // The command converts named test folders and the test folders of a named data root, one
    // line each, and fails when one of them fails.
    void commandConvertsFolders() {
        Fixture fixture;
        fixture.root.makeFolder("Старый");
        // Written with the default options, unlike the fixture's folder, so it adds no code page
        // notes to the count below.
        testsupport::writeOldTest(fixture.root.file("Старый"), sampleTest());
        // A test already in the program's format. It is expected in the output under the fixture's
        // root, so it is made after the fixture.
        TestFolder ours("Новый");

        CommandRun run = runProgram({"--convert", fixture.root.path()});
        QCOMPARE(run.exitCode, 0);
        // The fixture's headers name code page 866 for texts in 1251: a note for each table.
        QCOMPARE(run.out.count('\n'), 3 + 4);
        QCOMPARE(run.out.count(fixture.folder + ": замечание: В заголовке таблицы"), 4);
        QVERIFY2(run.out.contains(fixture.folder + ": преобразован"), qPrintable(run.out));
        QVERIFY(run.out.contains(fixture.root.file("Старый") + ": преобразован"));
        QVERIFY(run.out.contains(fixture.root.file("Новый") + ": уже в формате программы"));
        QVERIFY(QFile::exists(fixture.root.file("Старый/Paradox/Question.db")));

        fixture.root.makeFolder("Damaged");
        testsupport::writeOldTest(fixture.root.file("Damaged"), sampleTest());
        QVERIFY(QFile(fixture.root.file("Damaged/Question.db")).resize(2100));
        // One folder already converted, one damaged and one that does not exist: the first is
        // still reported on stdout, while the other two go to stderr and make the exit code 1.
        run = runProgram(
            {"--convert", fixture.folder, fixture.root.file("Damaged"), fixture.root.file("Нет")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.contains(fixture.folder + ": уже в формате программы"));
        QVERIFY2(run.err.contains(fixture.root.file("Damaged") + ": Таблица"), qPrintable(run.err));
        QVERIFY(run.err.contains(fixture.root.file("Нет") + ": не папка теста"));

        // The folder of originals holds old tables and would look like an old test, so naming it
        // directly has to be refused.
        run = runProgram({"--convert", fixture.folder + "/Paradox"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("это папка с файлами преобразования"), qPrintable(run.err));

        // Code 2 marks a call without folders, as distinct from 1 for a folder that failed.
        QCOMPARE(runProgram({"--convert"}).exitCode, 2);
        QVERIFY(runProgram({"--help"}).out.contains("--convert ПАПКА..."));
    }

    // A conversion killed at any of its renames is finished by the next command: the test is
    // converted once, its originals in "Paradox" as they were, nothing else left in its folder,
    // and "Paradox" never converted as a test of its own.
    void killedConversionIsFinishedNextTime() {
        if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
        // Has no upper limit: each round kills the conversion one rename later, and the loop ends
        // at the first run that reaches its end unharmed.
        for (int rename = 1;; ++rename) {
            Fixture fixture;
            const auto before = snapshot(fixture.folder);
            // strace follows child processes and threads (-f), and its own log goes to /dev/null
            // so that it does not mix with the program's stderr. The injection covers all three
            // rename calls, since the library may use any of them, and when=N picks the call at
            // which SIGKILL is sent.
            const CommandRun killed = runProgram(
                {"-f", "-o", "/dev/null", "-e",
                 QString("inject=rename,renameat,renameat2:signal=KILL:when=%1").arg(rename),
                 EKZ_PROGRAM, "--convert", fixture.root.path()},
                QStandardPaths::findExecutable("strace"));
            // Runs in this process, outside strace, so nothing interrupts the recovery. It gets
            // the data root and not the test folder, which also shows that the search finds an
            // interrupted test.
            const CommandRun next = convertCommand({fixture.root.path()});
            QVERIFY2(next.exitCode == 0, qPrintable(QString("%1: %2").arg(rename).arg(next.err)));
            // A line with "Paradox:" would mean that the originals were taken for a test of their
            // own.
            QVERIFY2(!next.out.contains("Paradox:"), qPrintable(next.out));
            QCOMPARE(topNames(fixture.folder), kConvertedTop);
            const auto after = snapshot(fixture.folder);
            for (const QString& file : fixture.oldFiles)
                QCOMPARE(after.at("Paradox/" + file), before.at(file));
            // The counts show that recovery neither lost records nor put them in twice.
            QCOMPARE(rows(fixture.folder, "Answer.db", {"Aid"}).size(),
                     sampleTest().answers.size());
            QCOMPARE(rows(fixture.folder, "user.db", {"ID"}).size(), sampleTest().results.size());
            // Exit code 0 means the run made fewer than this many renames, so every kill point has
            // been tried. The minimum guards against an injection that never matches, which would
            // end the loop in the first round with nothing tested.
            if (killed.exitCode == 0) {
                QVERIFY2(rename > 5, "the conversion made hardly any renames");
                break;
            }
            // Both answers are right, depending on the moment of the kill: a conversion that had
            // got far enough is completed, an earlier one is done again from the start. This comes
            // after the break because an unharmed run leaves nothing to finish or convert.
            QVERIFY2(next.out.contains(fixture.folder + ": завершено прерванное") ||
                         next.out.contains(fixture.folder + ": преобразован"),
                     qPrintable(next.out + killed.err));
        }
    }

    // A work folder without a journal is a conversion killed before its renames, or one still
    // running on another computer of a shared data root: only one left untouched for long goes.
    void onlyAbandonedWorkFoldersAreRemoved() {
        Fixture fixture;
        // Converts the test first, so the later command has only the work folders left to deal
        // with.
        QCOMPARE(convertCommand({fixture.folder}).exitCode, 0);
        QDir folder(fixture.folder);
        for (const char* work : {".conversion-abcdef", ".conversion-old123"})
            QVERIFY(folder.mkdir(work));
        // Only one of the two folders is aged. The other keeps its fresh time and stands for a
        // conversion that may still be running.
        const timespec twoHoursAgo{std::time(nullptr) - 2 * 3600, 0};
        // utimensat takes the access time first and the modification time second; both are set
        // back.
        const timespec times[2] = {twoHoursAgo, twoHoursAgo};
        QCOMPARE(::utimensat(AT_FDCWD,
                             QFile::encodeName(folder.filePath(".conversion-old123")).constData(),
                             times, 0),
                 0);
        // The clean-up must happen even though the folder needs no conversion, and without turning
        // the run into a failure.
        QCOMPARE(convertCommand({fixture.folder}).exitCode, 0);
        QVERIFY(folder.exists(".conversion-abcdef"));
        QVERIFY(!folder.exists(".conversion-old123"));
    }

    // A folder that lacks a table the test needs, or holds something under its name that is no
    // file, is refused with the name of what is missing, never waits, and is left as it was.
    void folderWithoutATableItNeedsIsRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        // Each row names the file to replace, what to put in its place and a part of the expected
        // message. The kinds are carried out by the matching conditions in the test.
        QTest::newRow("no answers") << "Answer.db"
                                    << "missing"
                                    << "нет таблицы «Answer.db»";
        QTest::newRow("answers a pipe") << "Answer.db"
                                        << "pipe"
                                        << "не обычный файл";
        QTest::newRow("answers a folder") << "Answer.db"
                                          << "folder"
                                          << "не обычный файл";
        // Only the file name is expected here, so the row does not fix the wording for a link
        // whose target is gone.
        QTest::newRow("answers a link to nothing") << "Answer.db"
                                                   << "dangling"
                                                   << "Answer.db";
        QTest::newRow("grades a pipe") << "Verify.db"
                                       << "pipe"
                                       << "не обычный файл";
        QTest::newRow("question texts a pipe") << "Question.MB"
                                               << "pipe"
                                               << "не обычный файл";
        QTest::newRow("grade texts the endless zeros") << "Verify.MB"
                                                       << "device"
                                                       << "не обычный файл";
        // Needs a file system that tells upper and lower case apart, as "USER.DB" has to exist
        // beside "user.db".
        QTest::newRow("two result tables") << "USER.DB"
                                           << "copy"
                                           << "различаются только регистром";
        QTest::newRow("questions a pipe") << "Question.db"
                                          << "pipe"
                                          << "не читается ни как таблица программы";
    }
    void folderWithoutATableItNeedsIsRefused() {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        OldTest test = sampleTest();
        // 16 characters repeated 20 times make 320, more than the sample's 255, for the row that
        // puts a pipe in place of "Question.MB".
        test.questions[0].text = QString("Длинный вопрос. ").repeated(20);
        Fixture fixture(test);
        const QString path = fixture.folder + "/" + file;
        // The old file goes first so that its name is free for the pipe, link or folder. A copy
        // takes a new name and needs the original kept as its source; for "missing" the removal is
        // all there is.
        if (kind != "copy") QFile::remove(path);
        if (kind == "pipe") fixture.root.makePipe("Геометрия/" + file);
        if (kind == "device") fixture.root.makeDeviceLink("Геометрия/" + file);
        if (kind == "folder") fixture.root.makeFolder("Геометрия/" + file);
        // The target "gone.db" is never created, so the link exists as an entry but cannot be
        // opened.
        if (kind == "dangling") QVERIFY(QFile::link(fixture.folder + "/gone.db", path));
        if (kind == "copy") QVERIFY(QFile::copy(fixture.folder + "/user.db", path));
        const auto before = snapshot(fixture.folder);
        const CommandRun run = convertCommand({fixture.folder});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY2(run.err.contains(fixture.folder), qPrintable(run.err));
        // Nothing on stdout: a refused folder must not also be reported as converted.
        QVERIFY(run.out.isEmpty());
        QCOMPARE(snapshot(fixture.folder), before);
    }

    // A question table whose header is damaged is neither of this program nor converted.
    void damagedQuestionHeaderIsRefused_data() {
        QTest::addColumn<int>("offset");
        // Written over the file at the offset. The length is given wherever the bytes hold a zero,
        // since a plain literal would end there: "\x10\x00" with length 2 keeps both bytes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("record size 0") << 0x00 << QByteArray(2, '\0');
        QTest::newRow("header too short") << 0x02 << QByteArray("\x10\x00", 2);
        QTest::newRow("file type") << 0x04 << QByteArray("\x07", 1);
        QTest::newRow("block size 0") << 0x05 << QByteArray("\x00", 1);
        QTest::newRow("block size 40 KB") << 0x05 << QByteArray("\x28", 1);
        QTest::newRow("format level") << 0x39 << QByteArray("\x7f", 1);
        QTest::newRow("header zeroed") << 0x00 << QByteArray(0x60, '\0');
        QTest::newRow("text over it") << 0x00 << QByteArray("<html><body>");
    }
    void damagedQuestionHeaderIsRefused() {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        Fixture fixture;
        QFile table(fixture.folder + "/Question.db");
        // ReadWrite keeps the rest of the table; opening for writing alone would empty the file
        // first.
        QVERIFY(table.open(QIODevice::ReadWrite));
        table.seek(offset);
        table.write(bytes);
        // Closing writes out the buffered bytes before the snapshot and the conversion read the
        // file.
        table.close();
        const auto before = snapshot(fixture.folder);
        const CommandRun run = convertCommand({fixture.folder});
        QCOMPARE(run.exitCode, 1);
        // A damaged header must not make the folder pass for a converted one, which would hide the
        // damage behind a message of success.
        QVERIFY2(!run.out.contains("уже в формате программы"), qPrintable(run.out));
        QVERIFY2(run.err.contains(fixture.folder + "/Question.db"), qPrintable(run.err));
        QCOMPARE(snapshot(fixture.folder), before);
    }

    // A value that cannot be decoded costs that value, not the test: the result keeps its
    // name and score without a time, and the command says which record and field.
    void undecodableTimeLeavesOnlyThatValueEmpty() {
        Fixture fixture;
        QFile table(fixture.folder + "/user.db");
        QVERIFY(table.open(QIODevice::ReadWrite));
        // The second result's time, in the first block after its key and name.
        table.seek(0x800 + 6 + (4 + 40 + 8 + 4) + 4 + 40);
        // Exactly the eight bytes of the time, so the score right behind it stays intact and must
        // still be read as 10.
        table.write(QByteArray(8, '\xff'));
        table.close();
        const CommandRun run = convertCommand({fixture.folder});
        QCOMPARE(run.exitCode, 0);
        // Records are counted from 1 in the message: record 2 is results[1] below.
        QVERIFY2(run.out.contains("user.db», запись 2, поле «DT»: неверное время"),
                 qPrintable(run.out));
        const auto results = rows(fixture.folder, "user.db", {"Name", "DT", "Ball"});
        QCOMPARE(results.size(), sampleTest().results.size());
        // The time is compared with an empty QVariant, so a made-up default date would not pass.
        QCOMPARE(results[1], (QVariantList{"Петрова", QVariant(), 10}));
        QCOMPARE(rows(fixture.folder, "Question.db", {"Qid"}).size(),
                 sampleTest().questions.size());
    }
};

EKZ_TEST_MAIN(ConversionTest)
#include "test_conversion.moc"
