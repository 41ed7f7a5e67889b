/*
 * Checks how stored results leave the program: as CSV, as an XLSX workbook, as a score histogram
 * and through the export command. The tests that need stored data make a temporary data root with
 * a test folder, write grade bands and results into it, open the result table in an order or under
 * a filter and hand the shown rows to the writers. What was written is read back, the workbook by
 * unpacking its parts and picking out the cells. Other tests call the formatting and counting
 * functions directly with tables of values. Exports that fail or are killed are checked for what
 * they leave on disk.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>

#include "data_root.h"
#include "platform_core/error.h"
#include "result_rows.h"
#include "results_export/csv_writer.h"
#include "results_export/export_command.h"
#include "results_export/grade_bands.h"
#include "results_export/result_export.h"
#include "results_export/score_histogram.h"
#include "results_export/shown_results.h"
#include "results_export/xlsx_writer.h"
#include "store/sqlite_file.h"
#include "test_folder.h"
#include "test_main.h"
#include "traced_program.h"

using namespace Qt::StringLiterals;
using results::GradeBands;
using results::ShownResults;

namespace {

const QString kTest = u"Алгебра"_s;

// Given in the order of neither time nor score. Among them are a name that reads as a formula, one
// with the separator and quotes, and a result whose Ball is never set. By the bands below, −3 is
// Плохо, 8 is Хорошо, and 15 falls into the band without a text.
const std::vector<RecordedResult> kRecorded = {
    {u"Иванов Иван"_s, u"2026-12-01 10:00:00"_s, 8},
    {u"=1+1"_s, u"2026-12-01 10:05:00"_s, -3},
    {u"Петров; \"Пётр\""_s, u"2026-11-30 09:15:30"_s, 15},
    {u"Без балла"_s, u"2026-12-02 11:00:00"_s, std::nullopt},
};

// The bands 5 "Плохо", 10 "Хорошо" (two lines) and 20 without a text.
void addBands(TestFolder& folder) {
    // The number is the highest score of a band: up to 5 is Плохо, 6 to 10 Хорошо, and 11 to 20
    // has no text. Of a text of two lines the exports show the first.
    folder.addBand(5, u"Плохо"_s);
    folder.addBand(10, u"Хорошо\r\nМолодец"_s);
    folder.addBand(20, QString());
}

// What a results window holds: the open result table in an order and under a filter.
struct OpenResults {
    store::Table table{store::kResultTable};
    // Order and filter are set before the table is opened; an empty filter leaves filtering off.
    explicit OpenResults(const QString& index = QString(), const QString& filter = QString()) {
        table.SetDatabaseName(store::testFolder(kTest));
        table.SetIndexName(index);
        if (!filter.isEmpty()) {
            table.SetFilter(filter);
            table.SetFiltered(true);
        }
        table.open();
    }
    // Reads the bands from the test folder at each call, so they must be written before it.
    ShownResults shown() {
        return ShownResults(table, GradeBands::read(store::testFolder(kTest)), kTest);
    }
};

// Needs the unzip program, which with -p writes one part of the archive to standard output and
// creates no file. A failure gives an empty array, so the callers' checks of the content fail in
// turn.
QByteArray unzipped(const QString& book, const QString& part) {
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, book, part});
    if (!unzip.waitForFinished() || unzip.exitCode() != 0) return {};
    return unzip.readAllStandardOutput();
}

// The cells of a sheet as "A2 t=inlineStr s=0 v=Иванов Иван", one per cell: the workbook is
// written in constant memory, which keeps each text in its cell.
QStringList cells(const QByteArray& sheet) {
    // The groups are the cell's address, its style, its type, a number and an inline text. Style
    // and type may be absent and then show as nothing, as in "C2 t= s= v=-3". A cell without a
    // value does not match, so it takes no place in the list.
    static const QRegularExpression cell(
        u"<c r=\"([A-Z]+\\d+)\"(?: s=\"(\\d+)\")?(?: t=\"(\\w+)\")?>"
        u"(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>"_s);
    QStringList found;
    for (const QRegularExpressionMatch& match : cell.globalMatch(QString::fromUtf8(sheet))) {
        // At most one of the two groups is filled in a match, so joining them gives the value in
        // whichever form the cell holds it.
        const QString value = match.captured(4) + match.captured(5);
        // The quote entity is decoded before the ampersand, so a text that itself spelled out an
        // entity is not decoded twice. arg with several strings fills the marks in one pass, so a
        // percent sign in a value stays as it is.
        found << u"%1 t=%2 s=%3 v=%4"_s.arg(
            match.captured(1), match.captured(3), match.captured(2),
            QString(value).replace(u"&quot;"_s, u"\""_s).replace(u"&amp;"_s, u"&"_s));
    }
    return found;
}

// One result written as another program may write it: any value in any column.
void storeRaw(const QVariant& name, const QVariant& moment, const QVariant& ball) {
    // Goes past store::Table and binds the values as they come, so a column can receive a text, a
    // real number or a 64-bit integer. The folder must have been made before.
    store::sqlite::Connection db(store::inTestFolder(kTest, store::kResultTable),
                                 store::sqlite::Connection::Mode::Existing);
    db.query(u"INSERT INTO user (Name, DT, Ball) VALUES (?, ?, ?)"_s)
        .bind(1, name)
        .bind(2, moment)
        .bind(3, ball)
        .run();
}

// The CSV lines of the results after the titles.
QStringList csvLines(const ShownResults& shown) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!results::writeCsv(shown, buffer)) return {};
    QStringList lines = QString::fromUtf8(buffer.data()).split(u"\r\n"_s);
    // Each line ends in CR LF, so the split leaves an empty part at the end: one result gives 3
    // parts, of which mid(1, 1) keeps the middle one. A line break inside a quoted text would be
    // split here too.
    return lines.mid(1, lines.size() - 2);
}

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built in the order declared and destroyed in reverse, so the data root is
        // there before the folder and outlives it; bands and results follow in the constructor.
        testsupport::TemporaryDataRoot root;
        TestFolder folder{kTest};
        explicit Fixture(bool bands = true) {
            if (bands) addBands(folder);
            recordResults(kTest, kRecorded);
        }
    };

  private Q_SLOTS:
    // Rows on, between and outside the bounds 5, 10 and 20. An empty title means that a band was
    // found but has no text, which differs from finding no band.
    void scoreFallsIntoTheSmallestBoundNotBelowIt_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("title");
        QTest::newRow("between") << 7 << u"Хорошо"_s;
        QTest::newRow("on a bound") << 10 << u"Хорошо"_s;
        QTest::newRow("lowest bound") << 5 << u"Плохо"_s;
        QTest::newRow("negative") << -3 << u"Плохо"_s;
        QTest::newRow("band without text") << 20 << QString();
        QTest::newRow("above every band") << 21 << u"<none>"_s;
    }
    void scoreFallsIntoTheSmallestBoundNotBelowIt() {
        QFETCH(int, score);
        QFETCH(QString, title);
        // Given out of order: the lookup may not rely on the table's order.
        const GradeBands bands({{20, QString(), QString()},
                                {5, u"Плохо"_s, QString()},
                                {10, u"Хорошо\r\nМолодец"_s, QString()}});
        // The pointer is null for a score above the highest bound. There is no lower limit, so −3
        // gets the lowest band. The title is the band's text up to its line break.
        const results::GradeBand* band = bands.bandFor(score);
        QCOMPARE(band ? band->title : u"<none>"_s, title);
    }

    void csvIsWrittenByteForByte() {
        Fixture fixture;
        // By this index the result without a score comes first, then −3, 8 and 15.
        OpenResults open(u"Bal"_s);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(results::writeCsv(open.shown(), buffer));
        // A missing score leaves both score and grade empty, while 15 has a band without a text,
        // so just its grade is empty. The apostrophe goes before the name =1+1 but not before the
        // number −3.
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "Имя тестируемого;Дата/Время;Набранные баллы;Оценка\r\n"
            "Без балла;02.12.2026 11:00:00;;\r\n"
            "'=1+1;01.12.2026 10:05:00;-3;Плохо\r\n"
            "Иванов Иван;01.12.2026 10:00:00;8;Хорошо\r\n"
            "\"Петров; \"\"Пётр\"\"\";30.11.2026 09:15:30;15;\r\n"_ba;
        QCOMPARE(buffer.data(), expected);
    }

    // A text that starts with =, +, -, @ or a tab gets an apostrophe in front, so that a
    // spreadsheet does not calculate it. Separators, quotes and line breaks put the field in
    // quotes, with the quotes inside it doubled.
    void csvTextIsQuotedAndNeverAFormula_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << u"Иванов"_s << u"Иванов"_s;
        QTest::newRow("equals") << u"=SUM(A1)"_s << u"'=SUM(A1)"_s;
        QTest::newRow("plus") << u"+7"_s << u"'+7"_s;
        QTest::newRow("minus") << u"-x"_s << u"'-x"_s;
        QTest::newRow("at") << u"@cmd"_s << u"'@cmd"_s;
        QTest::newRow("tab") << u"\tx"_s << u"'\tx"_s;
        // The apostrophe is added first and the quotes go round the result, so it ends up inside
        // them.
        QTest::newRow("formula and separator") << u"=a;b"_s << u"\"'=a;b\""_s;
        QTest::newRow("quote") << u"say \"hi\""_s << u"\"say \"\"hi\"\"\""_s;
        QTest::newRow("line break") << u"a\r\nb"_s << u"\"a\r\nb\""_s;
        // Just the first character decides, so a hyphen within a name changes nothing.
        QTest::newRow("minus inside") << u"Петров-Водкин"_s << u"Петров-Водкин"_s;
    }
    void csvTextIsQuotedAndNeverAFormula() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(results::csvText(text), field);
    }

    void xlsxHoldsTextNumbersAndDateCells() {
        Fixture fixture;
        // The filter also drops the result without a score, since a comparison with null does not
        // hold; three results remain.
        OpenResults open(u"Bal"_s, u"Ball >=-3"_s);
        const QString book = fixture.root.file(u"results.xlsx"_s);
        results::exportResults(open.shown(), book);
        const QByteArray sheet = unzipped(book, u"xl/worksheets/sheet1.xml"_s);
        // The list runs row by row: 0 to 3 are the titles, 4 to 7 the result of −3, 8 to 11 that
        // of 8, and 12 to 14 that of 15, which has one cell less.
        const QStringList found = cells(sheet);
        // Header: texts in the bold style; then =1+1 (-3), Иванов (8), Петров (15).
        QCOMPARE(found.size(), 4 + 4 + 4 + 3);
        for (int column = 0; column < 4; ++column)
            QCOMPARE(found[column], QChar(u'A' + column) + u"1 t=inlineStr s=1 v="_s +
                                        results::resultColumnTitles()[column]);
        // No apostrophe here, unlike in CSV: the type of the cell already says that it is text, so
        // the name stays as stored.
        QCOMPARE(found[4], u"A2 t=inlineStr s= v==1+1"_s);
        // 01.12.2026 10:05 is day 46357 of the sheet's calendar and 10:05 of 24 hours.
        QVERIFY(found[5].startsWith(u"B2 t= s=2 v=46357.4201388"_s));
        QCOMPARE(found[6], u"C2 t= s= v=-3"_s);
        QCOMPARE(found[7], u"D2 t=inlineStr s= v=Плохо"_s);
        QCOMPARE(found[12], u"A4 t=inlineStr s= v=Петров; \"Пётр\""_s);
        QCOMPARE(found[14], u"C4 t= s= v=15"_s);  // no band fits 15 with a text: no grade cell
        QVERIFY(sheet.contains(
            "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"));
        QVERIFY(sheet.contains("<col min=\"1\" max=\"1\" width=\""));
        const QByteArray styles = unzipped(book, u"xl/styles.xml"_s);
        QVERIFY(styles.contains("formatCode=\"dd.mm.yyyy hh:mm:ss\""));
        QVERIFY(styles.contains("<b/>"));
        QVERIFY(unzipped(book, u"xl/workbook.xml"_s).contains("<sheet name=\"Алгебра\""));
    }

    // Values that other programs store, or that grew past what the runner keeps, leave the
    // program as they are meant: the date and time of every form the engine reads (rounded to
    // the second), a text of no such form as it is, a score held at 32 bits as the runner
    // holds it and graded so, a name longer than its field whole.
    void storedValuesLeaveAsMeant_data() {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("moment");
        QTest::addColumn<QVariant>("ball");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("sheetMoment");  // the cell's value, or "text"
        const QVariant ball(1);
        const QVariant name(u"Анна"_s);
        // Rows made by this helper differ in the moment alone: the name is Анна and the score 1,
        // which the bands grade as Плохо.
        auto row = [&](const char* title, const QVariant& moment, const QString& shown,
                       const QString& cell) {
            QTest::newRow(title) << name << moment << ball << u"Анна;%1;1;Плохо"_s.arg(shown)
                                 << cell;
        };
        // 10:15:42 is second 36942 of 86400, or 0.4275694444 of a day. The expected digits end
        // slightly higher, so that the cell does not read as the second before.
        row("stored form", u"2026-12-01 10:15:42"_s, u"01.12.2026 10:15:42"_s,
            u"46357.42756944447"_s);
        row("date alone", u"2026-12-01"_s, u"01.12.2026 00:00:00"_s, u"46357"_s);
        row("T and minutes", u"2026-12-01T10:00"_s, u"01.12.2026 10:00:00"_s,
            u"46357.41666666669"_s);
        row("fraction rounded up", u"2026-12-01 10:00:00.600"_s, u"01.12.2026 10:00:01"_s,
            u"46357.41667824076"_s);
        // 59.7 seconds round up to the next minute, which carries through to midnight of the next
        // day and leaves a whole number in the cell.
        row("fraction into the next day", u"2026-12-01 23:59:59.7"_s, u"02.12.2026 00:00:00"_s,
            u"46358"_s);
        // The offset is removed to reach UTC: 10:00 at +03:00 is 07:00, and 10:00 at -01:30 is
        // 11:30.
        row("zone east", u"2026-12-01 10:00:00+03:00"_s, u"01.12.2026 07:00:00"_s,
            u"46357.29166666669"_s);
        row("zone west", u"2026-12-01 10:00:00 -01:30"_s, u"01.12.2026 11:30:00"_s,
            u"46357.47916666669"_s);
        row("zone Z", u"2026-12-01 10:00Z"_s, u"01.12.2026 10:00:00"_s, u"46357.41666666669"_s);
        // SQLite puts a time without a date on 1 January 2000.
        row("time alone", u"10:15:42"_s, u"01.01.2000 10:15:42"_s, u"36526.42756944447"_s);
        // The days run on past the end of the month: February 2026 has 28, so its 31st is 3 March.
        row("day past the month", u"2026-02-31 08:00:00"_s, u"03.03.2026 08:00:00"_s,
            u"46084.33333333336"_s);
        // Julian days begin at noon, so the fraction .25 is six hours later, 18:00.
        row("Julian day", 2461376.25, u"01.12.2026 18:00:00"_s, u"46357.75000000002"_s);
        row("Julian day as text", u"2461376.25"_s, u"01.12.2026 18:00:00"_s,
            u"46357.75000000002"_s);
        // A date this early is not written as a number; the cell gets the same text as the CSV.
        row("before the sheets' calendar", u"1899-12-31 12:00:00"_s, u"31.12.1899 12:00:00"_s,
            u"text"_s);
        row("no date", u"вчера вечером"_s, u"вчера вечером"_s, u"text"_s);
        row("blank around", u" 2026-12-01 10:00:00 "_s, u" 2026-12-01 10:00:00 "_s, u"text"_s);
        // 3000000000 is held at the largest 32-bit value, 2147483647. That lies above the bound of
        // 20, so the grade is empty, while the opposite case below ends in the lowest band.
        QTest::newRow("score past 32 bits")
            << name << QVariant(u"2026-12-01 10:00:00"_s) << QVariant(qlonglong(3000000000))
            << u"Анна;01.12.2026 10:00:00;2147483647;"_s << u"46357.41666666669"_s;
        QTest::newRow("score below 32 bits")
            << name << QVariant(u"2026-12-01 10:00:00"_s) << QVariant(qlonglong(-3000000000))
            << u"Анна;01.12.2026 10:00:00;-2147483648;Плохо"_s << u"46357.41666666669"_s;
        const QString longName = u"Константинопольский-Ивановский Александр Александрович"_s;
        QTest::newRow("name past its field")
            << QVariant(longName) << QVariant(u"2026-12-01 10:00:00"_s) << ball
            << longName + u";01.12.2026 10:00:00;1;Плохо"_s << u"46357.41666666669"_s;
    }
    void storedValuesLeaveAsMeant() {
        QFETCH(QVariant, name);
        QFETCH(QVariant, moment);
        QFETCH(QVariant, ball);
        QFETCH(QString, line);
        QFETCH(QString, sheetMoment);
        testsupport::TemporaryDataRoot root;
        TestFolder folder{kTest};
        addBands(folder);
        storeRaw(name, moment, ball);
        OpenResults open;
        QCOMPARE(csvLines(open.shown()), QStringList{line});

        const QString book = root.file(u"results.xlsx"_s);
        results::exportResults(open.shown(), book);
        const QStringList found = cells(unzipped(book, u"xl/worksheets/sheet1.xml"_s));
        // No row has a separator or a quote inside a text, so a plain split gives name, moment,
        // score and grade.
        const QStringList parts = line.split(u';');
        QCOMPARE(found[4], u"A2 t=inlineStr s= v="_s + parts[0]);
        if (sheetMoment == u"text"_s) {
            QCOMPARE(found[5], u"B2 t=inlineStr s= v="_s + parts[1]);
        } else {
            // A date is a number with style 2, the date format; a moment kept as text has the text
            // type and no style.
            QCOMPARE(found[5], u"B2 t= s=2 v=%1"_s.arg(sheetMoment));
        }
        QCOMPARE(found[6], u"C2 t= s= v=%1"_s.arg(parts[2]));
    }

    // Written with 16 digits, a date cell reads back at its second, never a hair before it,
    // for every second of a day and dates across the sheets' calendar.
    void dateCellsReadAtTheirSecond() {
        // The dates reach from the start of the calendar to its end. The whole part of the last
        // one, 2958465, takes 7 of the 16 digits and so leaves the fewest for the time of day.
        for (const QDate& date : {QDate(1900, 1, 1), QDate(1900, 3, 1), QDate(2026, 12, 1),
                                  QDate(2199, 7, 15), QDate(9999, 12, 31)}) {
            for (int second = 0; second < 86400; ++second) {
                const double serial =
                    results::sheetDateTime({date, QTime::fromMSecsSinceStartOfDay(second * 1000)});
                // Passes through text as in a file, since the digits lost there are what could
                // move the time.
                const double written = QByteArray::number(serial, 'g', 16).toDouble();
                const double fraction = written - std::floor(written);
                const double seconds = fraction * 86400;
                // A value that is early by a hair fails through floor, as 35.9999 would count as
                // second 35 instead of 36. Being late is allowed up to half a millisecond.
                if (std::floor(seconds) != second || seconds - second > 0.0005)
                    QFAIL(qPrintable(u"%1 %2: %3"_s.arg(date.toString(Qt::ISODate))
                                         .arg(second)
                                         .arg(seconds, 0, 'f', 9)));
            }
        }
        // Sheets count a 29 February 1900, which did not exist, as day 60, so the numbers go from
        // 59 straight to 61.
        QCOMPARE(results::sheetDateTime({QDate(1900, 2, 28), QTime(0, 0)}), 59.0);
        QCOMPARE(results::sheetDateTime({QDate(1900, 3, 1), QTime(0, 0)}), 61.0);
    }

    // A text that reads like a workbook's escape of a character keeps its underscore escaped,
    // so that readers show the text, not the character.
    void cellTextEscapesWhatReadsLikeAnEscape_data() {
        // An escape is an underscore, a small x, four hex digits and an underscore. Its first
        // underscore is written as _x005F_, which readers turn back into a plain underscore; texts
        // that miss one part of the pattern stay unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << u"Иванов_x"_s << u"Иванов_x"_s;
        QTest::newRow("an escape") << u"_x0041_"_s << u"_x005F_x0041_"_s;
        QTest::newRow("inside a name") << u"Ан_x00e9_на"_s << u"Ан_x005F_x00e9_на"_s;
        QTest::newRow("two") << u"_x0041__x0042_"_s << u"_x005F_x0041__x005F_x0042_"_s;
        QTest::newRow("not hex") << u"_x00G1_"_s << u"_x00G1_"_s;
        QTest::newRow("too short") << u"_x041_"_s << u"_x041_"_s;
        QTest::newRow("capital X") << u"_X0041_"_s << u"_X0041_"_s;
    }
    void cellTextEscapesWhatReadsLikeAnEscape() {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(results::cellText(text), cell);
    }

    // A killed export leaves no temporary file beside the target or elsewhere.
    void killedExportLeavesNothingBehind() {
        const QString strace = QStandardPaths::findExecutable(u"strace"_s);
        if (strace.isEmpty()) QSKIP("strace is not installed");
        Fixture fixture;
        // One folder holds the target and the other serves as TMPDIR, so a leftover shows in
        // whichever of the two it was made.
        fixture.root.makeFolder(u"out"_s);
        fixture.root.makeFolder(u"tmp"_s);
        for (const QString& file : {u"итоги.xlsx"_s, u"итоги.csv"_s}) {
            QProcess program;
            QProcessEnvironment environment = testsupport::tracedEnvironment();
            environment.insert(u"TMPDIR"_s, fixture.root.file(u"tmp"_s));
            program.setProcessEnvironment(environment);
            // -f follows threads and child processes, and the trace itself goes to /dev/null.
            // inject sends SIGKILL when the program calls fsync or fdatasync, that is, while it is
            // putting the file on disk. After that signal no cleanup code of the program can run.
            program.start(strace, {u"-f"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s,
                                   u"inject=fsync,fdatasync:signal=KILL"_s, EKZ_PROGRAM,
                                   u"--export-results"_s, store::testFolder(kTest),
                                   fixture.root.file(u"out/"_s + file)});
            QVERIFY(program.waitForFinished(60000));
            // A code of 0 would mean that the export came to its normal end, and the empty folders
            // below would prove nothing about a kill.
            QVERIFY(program.exitCode() != 0);
            QCOMPARE(QDir(fixture.root.file(u"out"_s))
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
            QCOMPARE(QDir(fixture.root.file(u"tmp"_s))
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }
    }

    void sheetIsNamedAfterTheTest_data() {
        QTest::addColumn<QString>("test");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << u"Алгебра"_s << u"Алгебра"_s;
        // Each forbidden character becomes an underscore of its own: the closing bracket and the
        // colon give two, the last three characters three.
        QTest::newRow("forbidden") << u"7/8 [осень]: что?*\\"_s << u"7_8 _осень__ что___"_s;
        // Cut to 31 characters, the most that Excel allows for a sheet name; the blank that would
        // be the 32nd is gone.
        QTest::newRow("long") << u"Очень длинное название теста по физике"_s
                              << u"Очень длинное название теста по"_s;
        // Apostrophes at the ends are dropped, though other forbidden characters are replaced. An
        // empty name, in the next row, falls back to a fixed title.
        QTest::newRow("apostrophes") << u"'Тест'"_s << u"Тест"_s;
        QTest::newRow("empty") << QString() << u"Результаты"_s;
    }
    void sheetIsNamedAfterTheTest() {
        QFETCH(QString, test);
        QFETCH(QString, sheet);
        QCOMPARE(results::sheetName(test), sheet);
    }

    // A failed save leaves what was there and no temporary file beside it.
    void failedSaveLeavesNoHalfFile() {
        Fixture fixture;
        OpenResults open;
        try {
            results::exportResults(open.shown(), fixture.root.file(u"нет/итоги.csv"_s));
            QFAIL("a file in a missing folder was written");
        } catch (const platform::EInOutError& error) {
            QVERIFY(error.text().startsWith(u"Не удалось создать файл"_s));
        }
        // Here the extension is the reason for the refusal, not the folder. The relative name
        // would have put the file in the current folder, which is where the next check looks.
        QVERIFY_THROWS_EXCEPTION(platform::EInOutError,
                                 results::exportResults(open.shown(), u"итоги.txt"_s));
        QVERIFY(!QFile::exists(u"итоги.txt"_s));
    }

    void failedSaveInAReadOnlyFolderKeepsTheOldFile() {
        EKZ_NEEDS_PERMISSIONS();
        Fixture fixture;
        fixture.root.writeFile(u"out/итоги.xlsx"_s, "old");
        // Without write permission on the folder no entry can be added or replaced in it, while
        // the old file can still be read.
        QFile::setPermissions(fixture.root.file(u"out"_s), QFile::ReadOwner | QFile::ExeOwner);
        OpenResults open;
        QVERIFY_THROWS_EXCEPTION(
            platform::EInOutError,
            results::exportResults(open.shown(), fixture.root.file(u"out/итоги.xlsx"_s)));
        // Restored before the checks, because a failed check leaves the function at once and files
        // cannot be deleted from a folder that is not writable.
        QFile::setPermissions(fixture.root.file(u"out"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Hidden files are listed too, so that a temporary file whose name starts with a dot would
        // be noticed.
        QCOMPARE(QDir(fixture.root.file(u"out"_s)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"итоги.xlsx"_s});
        QFile old(fixture.root.file(u"out/итоги.xlsx"_s));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), "old"_ba);
    }

    void histogramCountsEachScoreInItsBar_data() {
        QTest::addColumn<bool>("bands");
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("counts");
        // 5 and −3 fall into Плохо, 6 and 10 into Хорошо, 11 and 20 into the band without a text,
        // which is labelled by its bound.
        QTest::newRow("bands, bounds belong to their band")
            << true << QList<int>{5, 6, 10, 11, 20, -3}
            << QStringList{u"Плохо"_s, u"Хорошо"_s, u"до 20"_s} << QList<int>{2, 2, 2};
        // The bar for scores above the bands appears when there are such scores, as here 21; a
        // band that nobody reached keeps its bar with a count of 0.
        QTest::newRow("bands, above every band")
            << true << QList<int>{21, 4}
            << QStringList{u"Плохо"_s, u"Хорошо"_s, u"до 20"_s, u"без оценки"_s}
            << QList<int>{1, 0, 0, 1};
        // Without bands, each whole number from the least to the greatest score gets a bar, so 4
        // has one with a count of 0.
        QTest::newRow("per score") << false << QList<int>{3, 5, 3}
                                   << QStringList{u"3"_s, u"4"_s, u"5"_s} << QList<int>{2, 0, 1};
        QTest::newRow("negative scores")
            << false << QList<int>{-2, -1} << QStringList{u"-2"_s, u"-1"_s} << QList<int>{1, 1};
        // The scores from −7 to 100 are grouped in ranges of 5 that start at multiples of 5: −7
        // lies in −10 to −6, and 0 in 0 to 4. The row lists just the first three bars.
        QTest::newRow("wide spread in ranges")
            << false << QList<int>{-7, 0, 99, 100} << QStringList{u"-10–-6"_s, u"-5–-1"_s, u"0–4"_s}
            << QList<int>{1, 0, 1};
        QTest::newRow("no scores") << false << QList<int>{} << QStringList{} << QList<int>{};
    }
    void histogramCountsEachScoreInItsBar() {
        QFETCH(bool, bands);
        QFETCH(QList<int>, scores);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, counts);
        const GradeBands grades = bands ? GradeBands({{5, u"Плохо"_s, QString()},
                                                      {10, u"Хорошо\r\nМолодец"_s, QString()},
                                                      {20, QString(), QString()}})
                                        : GradeBands();
        const results::ScoreHistogram histogram =
            results::scoreHistogram(std::vector<qint32>(scores.begin(), scores.end()), grades);
        QStringList shownLabels;
        QList<int> shownCounts;
        int total = 0;
        for (const results::ScoreBin& bin : histogram.bins) {
            shownLabels << bin.label;
            shownCounts << bin.count;
            total += bin.count;
        }
        // A row may give only the leading bars, so the comparison stops at their number. The total
        // then shows that no score was lost or counted twice in the other bars.
        QCOMPARE(shownLabels.mid(0, labels.size()), labels);
        QCOMPARE(shownCounts.mid(0, counts.size()), counts);
        QCOMPARE(total, scores.size());
        QVERIFY(histogram.bins.size() <= size_t(results::kMostScoreBars));
    }

    void histogramGivesMeanAndMedian() {
        // Given unsorted: the median of 9, 1 and 5 is the middle one by size. For the even count
        // below it is the mean of the middle two, (2 + 4) / 2 = 3.
        const results::ScoreHistogram odd = results::scoreHistogram({9, 1, 5}, GradeBands());
        QCOMPARE(odd.results, 3);
        QCOMPARE(odd.mean, 5.0);
        QCOMPARE(odd.median, 5.0);
        const results::ScoreHistogram even = results::scoreHistogram({1, 2, 4, 10}, GradeBands());
        QCOMPARE(even.mean, 4.25);
        QCOMPARE(even.median, 3.0);
    }

    // The last tick is at or above the maximum, and no list has more than 8 ticks: for 13, steps
    // of 1 would need 14 ticks, while steps of 2 need 8. A maximum of 0 still gives two ticks, so
    // the axis has a length.
    void axisTicksAreWholeReadableSteps_data() {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QList<qint64>>("ticks");
        QTest::newRow("nothing") << 0 << QList<qint64>{0, 1};
        QTest::newRow("few") << 3 << QList<qint64>{0, 1, 2, 3};
        QTest::newRow("steps of two") << 13 << QList<qint64>{0, 2, 4, 6, 8, 10, 12, 14};
        QTest::newRow("steps of fifty")
            << 301 << QList<qint64>{0, 50, 100, 150, 200, 250, 300, 350};
    }
    void axisTicksAreWholeReadableSteps() {
        QFETCH(int, maximum);
        QFETCH(QList<qint64>, ticks);
        const std::vector<qint64> made = results::axisTicks(maximum, 8);
        QCOMPARE(QList<qint64>(made.begin(), made.end()), ticks);
    }

    // Stricter than the export: a moment without seconds is refused here, while
    // storedValuesLeaveAsMeant_data expects the export to read one. Null and impossible dates give
    // no value either.
    void storedDateTimeIsReadInItsOwnFormOnly_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored form")
            << QVariant(u"2026-12-01 10:00:00"_s) << u"01.12.2026 10:00:00"_s;
        QTest::newRow("early") << QVariant(u"0099-01-02 03:04:05"_s) << u"02.01.0099 03:04:05"_s;
        QTest::newRow("empty") << QVariant() << u"<none>"_s;
        QTest::newRow("no seconds") << QVariant(u"2026-12-01 10:00"_s) << u"<none>"_s;
        QTest::newRow("bad month") << QVariant(u"2026-13-01 10:00:00"_s) << u"<none>"_s;
        QTest::newRow("letters") << QVariant(u"2026-1a-01 10:00:00"_s) << u"<none>"_s;
    }
    void storedDateTimeIsReadInItsOwnFormOnly() {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        const auto moment = store::storedDateTime(stored);
        QCOMPARE(moment ? store::displayDateTime(*moment) : u"<none>"_s, shown);
    }

    void commandExportsWithOrderAndLeastBall() {
        Fixture fixture;
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        const QString file = fixture.root.file(u"итоги.csv"_s);
        // The bound is inclusive: 8 and 15 stay, −3 and the result without a score are left out.
        // The test is given by its plain name, not by a path.
        QCOMPARE(results::exportResultsCommand(
                     {kTest, file, u"--order"_s, u"ball"_s, u"--min-ball"_s, u"8"_s}, out, err),
                 results::CommandOutcome::Done);
        QCOMPARE(outText, u"Сохранено результатов: 2, файл «%1».\n"_s.arg(file));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // The titles, two results and the empty part after the last line feed make 4.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].startsWith("Иванов Иван;"));
        QVERIFY(lines[2].startsWith("\"Петров;"));
    }

    void commandRefusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        // BadArguments is for a command line that cannot be understood, Failed for one that is
        // well formed but cannot be carried out, such as a test that does not exist. Both are
        // turned into int to match the data column.
        const auto bad = int(results::CommandOutcome::BadArguments);
        const auto failed = int(results::CommandOutcome::Failed);
        QTest::newRow("no file") << QStringList{kTest} << bad << u"Укажите папку теста и файл"_s;
        QTest::newRow("order") << QStringList{kTest, u"a.csv"_s, u"--order"_s, u"score"_s} << bad
                               << u"После --order нужно name, time или ball"_s;
        QTest::newRow("least ball") << QStringList{kTest, u"a.csv"_s, u"--min-ball"_s, u"пять"_s}
                                    << bad << u"После --min-ball нужно целое число"_s;
        QTest::newRow("no value") << QStringList{kTest, u"a.csv"_s, u"--order"_s} << bad
                                  << u"После «--order» не хватает значения"_s;
        QTest::newRow("unknown") << QStringList{kTest, u"a.csv"_s, u"--all"_s, u"1"_s} << bad
                                 << u"Неизвестный параметр «--all»"_s;
        QTest::newRow("no test") << QStringList{u"Нет такого"_s, u"a.csv"_s} << failed
                                 << u"не найдена"_s;
        QTest::newRow("extension")
            << QStringList{kTest, u"a.ods"_s} << failed << u"выберите расширение .xlsx или .csv"_s;
    }
    void commandRefusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        Fixture fixture;
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        QCOMPARE(int(results::exportResultsCommand(arguments, out, err)), outcome);
        // Part of the message is enough to match, and the whole text is shown on a failure. A
        // refusal must also print nothing to the normal output and leave no a.csv in the current
        // folder.
        QVERIFY2(errText.contains(message), qPrintable(errText));
        QVERIFY(outText.isEmpty());
        QVERIFY(!QFile::exists(u"a.csv"_s));
    }
};

// The class with Q_OBJECT is declared in this source file, so the output of moc is included after
// it.
EKZ_TEST_MAIN(ExportTest)
#include "test_export.moc"
