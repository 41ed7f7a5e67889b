#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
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

using testsupport::OldTest;

namespace {

QByteArray picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return store::graphicValue(image);
}

QString cyrillic255() {
    QString text;
    while (text.size() < 255) text += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    return text.left(255);
}

const QString kLongBand = QString("Отлично.\r\nВы хорошо знаете предмет.\r\n").repeated(10);

// A test with keys that have gaps (deleted records), the last keys given beyond the records,
// a picture, a text of 255 Cyrillic characters, empty values and a grade text in the .MB file.
OldTest sampleTest() {
    OldTest test;
    test.questions = {{2, 1, "Сколько углов у треугольника?", 30, picture(40, 30, Qt::red)},
                      {5, 1, cyrillic255(), std::nullopt, {}},
                      {9, 2, "Чему равна сумма углов?", 0, picture(16, 16, Qt::blue)}};
    test.answers = {{1, 2, 1, "Три"},
                    {3, 2, std::nullopt, "Четыре"},
                    {4, 5, 2, "Да"},
                    {8, 9, 5, "180°"},
                    {11, 9, -1, "360°"}};
    test.bands = {{5, "Плохо"}, {10, kLongBand}};
    test.results = {{3, "Иванов Иван", QDateTime(QDate(2003, 5, 17), QTime(10, 15, 42)), 7},
                    {4, "Петрова", QDateTime(QDate(2003, 5, 18), QTime(9, 0, 1)), 10},
                    {10, "Аноним", QDateTime(QDate(2004, 1, 31), QTime(23, 59, 59)), -2}};
    test.lastQid = 12;
    test.lastResultId = 11;
    return test;
}

// Every file below the folder with its bytes, by path relative to it.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[base.relativeFilePath(path)] = it.fileInfo().isDir()
                                                 ? QByteArray("<folder>")
                                                 : (file.open(QIODevice::ReadOnly), file.readAll());
    }
    return files;
}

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
    t.fieldByName(required).setAsString("1");
    t.post();
    return t.fieldByName(key).asInteger();
}

QString conversionError(const QString& folder) {
    try {
        store::conversion::convertTestFolder(folder);
    } catch (const platform::Error& error) {
        return error.text();
    }
    return QString();
}

struct CommandRun {
    int exitCode;
    QString out;
    QString err;
};

CommandRun runProgram(const QStringList& arguments) {
    QProcess process;
    process.start(EKZ_PROGRAM, arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

class ConversionTest : public QObject {
    Q_OBJECT

    struct Fixture {
        testsupport::TemporaryDataRoot root;
        QString folder = root.file("Геометрия");
        QStringList oldFiles;
        Fixture(const OldTest& test = sampleTest()) {
            root.makeFolder("Геометрия");
            testsupport::ParadoxOptions options;
            options.codePage = 866;  // wrong, as in many Russian tables
            options.recordsPerBlock = 2;
            oldFiles = testsupport::writeOldTest(folder, test, options);
        }
    };

  private Q_SLOTS:
    void convertsEveryRecordAndKeepsTheOriginals() {
        Fixture fixture;
        const auto before = snapshot(fixture.folder);
        QVERIFY(store::conversion::isOldTestFolder(fixture.folder));
        store::conversion::convertTestFolder(fixture.folder);
        QVERIFY(!store::conversion::isOldTestFolder(fixture.folder));

        const OldTest test = sampleTest();
        const auto questions =
            rows(fixture.folder, "Question.db", {"Qid", "Text", "Number", "SecForAnsw", "Pict"});
        QCOMPARE(questions.size(), test.questions.size());
        for (size_t i = 0; i < questions.size(); ++i) {
            const auto& q = test.questions[i];
            QCOMPARE(questions[i][0].toInt(), q.qid);
            QCOMPARE(questions[i][1].toString(), q.text);
            QCOMPARE(questions[i][2].toInt(), q.number);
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
        QCOMPARE(insertRecord(fixture.folder, "Question.db", "Number", "Qid"), 13);
        QCOMPARE(insertRecord(fixture.folder, "user.db", "Name", "ID"), 12);
    }

    // A failure at any step leaves the folder as it was: here the last file to be moved finds
    // its name taken in "Paradox" after the others have moved.
    void failureHalfwayChangesNothing_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("name taken in Paradox") << "taken";
        QTest::newRow("answer table cut short") << "cut";
        QTest::newRow("required value empty") << "empty";
    }
    void failureHalfwayChangesNothing() {
        QFETCH(QString, damage);
        OldTest test = sampleTest();
        if (damage == "empty") test.answers[2].text.clear();
        Fixture fixture(test);
        if (damage == "taken") fixture.root.writeFile("Геометрия/Paradox/user.Y02", "stray");
        if (damage == "cut") QVERIFY(QFile(fixture.folder + "/Answer.db").resize(3000));
        const auto before = snapshot(fixture.folder);
        const QString error = conversionError(fixture.folder);
        QVERIFY(!error.isEmpty());
        if (damage == "cut")
            QVERIFY2(error.contains(fixture.folder + "/Answer.db"), qPrintable(error));
        if (damage == "empty") QVERIFY2(error.contains("«Text»"), qPrintable(error));
        QCOMPARE(snapshot(fixture.folder), before);
    }

    void folderThatCannotBeWrittenIsRefused() {
        EKZ_NEEDS_PERMISSIONS();
        Fixture fixture;
        const auto before = snapshot(fixture.folder);
        QFile::setPermissions(fixture.folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString error = conversionError(fixture.folder);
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
        testsupport::writeOldTest(fixture.root.file("Старый"), sampleTest());
        TestFolder ours("Новый");

        CommandRun run = runProgram({"--convert", fixture.root.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count('\n'), 3);
        QVERIFY2(run.out.contains(fixture.folder + ": преобразован"), qPrintable(run.out));
        QVERIFY(run.out.contains(fixture.root.file("Старый") + ": преобразован"));
        QVERIFY(run.out.contains(fixture.root.file("Новый") + ": уже в формате программы"));
        QVERIFY(QFile::exists(fixture.root.file("Старый/Paradox/Question.db")));

        fixture.root.makeFolder("Damaged");
        testsupport::writeOldTest(fixture.root.file("Damaged"), sampleTest());
        QVERIFY(QFile(fixture.root.file("Damaged/Question.db")).resize(2100));
        run = runProgram(
            {"--convert", fixture.folder, fixture.root.file("Damaged"), fixture.root.file("Нет")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.contains(fixture.folder + ": уже в формате программы"));
        QVERIFY2(run.err.contains(fixture.root.file("Damaged") + ": Таблица"), qPrintable(run.err));
        QVERIFY(run.err.contains(fixture.root.file("Нет") + ": не папка теста"));

        QCOMPARE(runProgram({"--convert"}).exitCode, 2);
        QVERIFY(runProgram({"--help"}).out.contains("--convert ПАПКА..."));
    }
};

EKZ_TEST_MAIN(ConversionTest)
#include "test_conversion.moc"
