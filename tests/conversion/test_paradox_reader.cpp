/*
 * Tests the Paradox table reader in two ways: against public fixture files, and against tables
 * that ParadoxWriter builds in memory or in a temporary folder. The writer is itself compared byte
 * for byte with the public tables, so that the tables it makes can stand in for real ones. Values
 * then go from the writer through Table::read or Table::parse and are compared with what was put
 * in. The later tests change the bytes or files between those two steps and check which values are
 * lost, which notes are left and which errors name which file. Several tests compute offsets by
 * hand from a 0x800-byte header, 2 KB blocks and a 6-byte block head, so a change of the writer's
 * defaults breaks them.
 */
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "paradox/paradox_table.h"
#include "paradox_writer.h"
#include "platform_core/error.h"
#include "test_main.h"

using store::paradox::Table;
using testsupport::ParadoxField;
using testsupport::ParadoxOptions;
using testsupport::ParadoxType;
using testsupport::ParadoxWriter;
using Values = ParadoxWriter::Values;

namespace {

QString fixture(const QString& name) { return testsupport::fixtureFile("paradox/" + name); }

// Ends the whole run through qFatal when the file cannot be opened, since a helper that returns
// bytes cannot use QVERIFY, and empty bytes would surface later as a puzzling mismatch.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Collects one field from every record in reading order. The index is not checked: a negative one
// turns into a huge size_t, so callers must make sure that the field was found.
std::vector<QVariant> column(const Table& table, int field) {
    std::vector<QVariant> values;
    for (const auto& record : table.records()) values.push_back(record[size_t(field)]);
    return values;
}

// Built in UTC, so that the expected time does not shift with the time zone or summer time of the
// machine that runs the tests.
QDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The error text of reading the table, or an empty text when it reads.
QString readError(const QString& path) {
    // Catches database errors and nothing else. An exception of another type leaves the helper and
    // fails the test, so damage has to be reported as EDatabaseError. Callers look for a message
    // in the result, and the empty text of a successful read then fails their check.
    try {
        Table::read(path);
    } catch (const platform::EDatabaseError& error) {
        return error.text();
    }
    return QString();
}

QString cyrillic255() {
    const QString alphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    // The alphabet has 66 letters, so four rounds give 264 and the cut leaves 255. In a one-byte
    // code page that fills an Alpha field of size 255 to its last byte.
    QString text;
    while (text.size() < 255) text += alphabet;
    return text.left(255);
}

// A small bitmap file, as a stored picture holds it after its 8-byte header.
QByteArray bitmapFile(int bytes) {
    // The two signature letters count towards the size, hence the 2 taken off the filler:
    // bitmapFile(3000) is 2 + 2998 bytes long. Beyond the signature it is no valid picture, which
    // is enough for a test that compares bytes.
    QByteArray bitmap = "BM" + QByteArray(bytes - 2, '\x5a');
    return bitmap;
}

QByteArray storedPicture(const QByteArray& bitmap) {
    QByteArray header(8, '\0');
    // Bytes 0 and 3 are set to 1, and bytes 4 to 7 take the length of the bitmap without this
    // header, lowest byte first. A bitmap of 3000 bytes (0x0BB8) gives 01 00 00 01 b8 0b 00 00.
    header[0] = 1;
    header[3] = 1;
    qToLittleEndian<quint32>(quint32(bitmap.size()), header.data() + 4);
    return header + bitmap;
}

}  // namespace

// Qt Test runs the private slots. A slot whose name ends in _data fills the rows for the slot of
// the same name without that ending, which then runs once for each row; QFETCH finds a column by
// its name and type, so both must agree with addColumn.
class ParadoxReaderTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void readsPublicTables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariantList>("values");
        // An invalid QVariant stands for a blank field. It differs from a zero or an empty text,
        // so a reader that returns a default value for a blank fails the comparison.
        const QVariant empty;
        QTest::newRow("long") << "long.db"
                              << "LONG" << QVariantList{1, 2, empty};
        QTest::newRow("long keys") << "long.db"
                                   << "Id" << QVariantList{1, 2, 3};
        QTest::newRow("logical") << "logical.db"
                                 << "BOOL" << QVariantList{true, false, true, true};
        QTest::newRow("time") << "time.db"
                              << "Time" << QVariantList{QTime(1, 0, 1), empty, QTime(3, 0, 3)};
        QTest::newRow("timestamp") << "timestamp.db"
                                   << "Timestamp" << QVariantList{empty, at(2020, 2, 1, 1, 0, 1)};
        QTest::newRow("date") << "date7.db"
                              << "DATE"
                              << QVariantList{QDate(2018, 1, 1), QDate(2018, 2, 1),
                                              QDate(2018, 1, 2), empty, QDate(2018, 1, 1)};
        QTest::newRow("time beside date")
            << "date7.db"
            << "TIME"
            << QVariantList{QTime(10, 0), QTime(10, 30), QTime(9, 25, 25), QTime(10, 0), empty};
        // The first text is cut straight from the .MB file, 555 bytes from 0x1150 on, so the
        // expectation does not pass through the reader. It stays a QByteArray, which marks it for
        // conversion in the test; the second is a literal and already becomes a QString.
        QTest::newRow("short memo")
            << "memo.db"
            << "MEMO"
            << QVariantList{fileBytes(fixture("memo.mb")).mid(0x1150, 555), "01234567890\n"};
    }
    void readsPublicTables() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariantList, values);
        const Table read = Table::read(fixture(table));
        // The lookup gets the name in lower case, so LONG in the row is searched for as "long".
        const int index = read.fieldIndex(field.toLower());
        // Has to come before column(), which uses the index unchecked.
        QVERIFY(index >= 0);
        const std::vector<QVariant> got = column(read, index);
        // Equal sizes make the loop below safe to index, and they also catch records that the
        // reader dropped or added at the end.
        QCOMPARE(got.size(), size_t(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            QVariant expected = values[i];
            // A memo's text is compared with the bytes the .MB file holds.
            if (expected.typeId() == QMetaType::QByteArray)
                expected = QString::fromLatin1(expected.toByteArray());
            QCOMPARE(got[size_t(i)], expected);
        }
    }

    void readsHeadersAndBlobsOfPublicTables() {
        const Table memo = Table::read(fixture("memo.db"));
        QCOMPARE(memo.header().versionId, 0x0B);
        QCOMPARE(memo.header().blockSize, 2048);
        QCOMPARE(memo.header().codePage, 850);
        QCOMPARE(memo.header().lastAutoIncrement, 2);
        QCOMPARE(memo.fields()[1].type, ParadoxType::Memo);
        QCOMPARE(memo.records()[0][1].toString().size(), 555);

        const Table formatted = Table::read(fixture("fmemo.db"));
        QCOMPARE(formatted.records()[0][1].toByteArray().size(), 169);
        QCOMPARE(formatted.records()[1][1].toByteArray().size(), 726);

        const QByteArray picture =
            Table::read(fixture("graphic240.db")).records()[0][1].toByteArray();
        QCOMPARE(picture.size(), 20086);
        // The stored header comes back as part of the value. Its bytes 6e 4e 00 00 are 0x4e6e, or
        // 20078, which is the whole value of 20086 bytes less the 8 of the header; 42 4d is the
        // "BM" that starts the bitmap.
        QCOMPARE(picture.left(10), QByteArray::fromHex("010000016e4e0000424d"));
    }

    // The writer that makes the tables of the other tests writes what the public tables hold:
    // each is read, written again from its fields and values, and compared byte for byte in
    // its field descriptors and names, its data block and its .MB blocks.
    void writerMatchesPublicTables_data() {
        QTest::addColumn<QString>("table");
        for (const char* name :
             {"long", "memo", "fmemo", "graphic240", "logical", "time", "timestamp", "date7"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void writerMatchesPublicTables() {
        QFETCH(QString, table);
        // The page is passed here instead of being left to the reader's check of the texts, so the
        // values do not depend on that check.
        const Table read = Table::read(fixture(table + ".db"), platform::CodePage::Cp1252);
        std::vector<ParadoxField> fields;
        for (const auto& field : read.fields())
            fields.push_back({field.name, field.type, field.size});
        ParadoxOptions options;
        // Key count and code page are copied from the public table, because they are not part of
        // the field list and the writer has to be told of them.
        options.keyFields = read.header().keyFieldCount;
        options.codePage = read.header().codePage;
        ParadoxWriter writer(table + ".db", fields, options);
        for (const auto& record : read.records()) writer.addRecord(record);

        const QByteArray original = fileBytes(fixture(table + ".db"));
        const QByteArray written = writer.tableBytes();
        // A length in bytes, not a count: the number of records times the record size. The
        // comparison below starts at the first data block, 0x800, and takes its 6-byte head along.
        // It needs the records to lie in that one block, as these small tables do.
        const int records = int(read.records().size()) * read.header().recordSize;
        QCOMPARE(written.mid(0x800, 6 + records).toHex(), original.mid(0x800, 6 + records).toHex());
        // Two bytes for each field, starting at 0x78.
        const int descriptors = 2 * int(fields.size());
        QCOMPARE(written.mid(0x78, descriptors).toHex(), original.mid(0x78, descriptors).toHex());
        // The names follow parts whose length depends on the number of fields. With two fields the
        // sum is 120 + 4 + 4 + 8 + 79 = 215.
        const qsizetype names = 0x78 + descriptors + 4 + 4 * fields.size() + 79;
        qsizetype namesLength = 0;
        // One byte more than the name for each field, so the byte that ends a name is compared
        // too. Characters count as bytes here, which holds for names in a one-byte code page.
        for (const auto& field : fields) namesLength += field.name.size() + 1;
        QCOMPARE(written.mid(names, namesLength), original.mid(names, namesLength));
        // Tables without a blob file are done at this point; for them the descriptors, names and
        // data block are all there is to compare.
        if (!QFile::exists(fixture(table + ".mb"))) return;
        QByteArray blobs = fileBytes(fixture(table + ".mb"));
        QByteArray ours = writer.blobBytes();
        // Compared before the contents, because the loop below edits the original in steps of
        // 0x1000 and both files must be laid out in the same blocks for the final comparison to
        // mean anything.
        QCOMPARE(ours.size(), blobs.size());
        // Past the header block; a shared block's bytes 3 to 11 hold something of the engine's
        // own that the reader needs not.
        for (qsizetype block = 0x1000; block < blobs.size(); block += 0x1000)
            if (blobs[block] == 3) blobs.replace(block + 3, 9, QByteArray(9, '\0'));
        QCOMPARE(ours.mid(0x1000).toHex(), blobs.mid(0x1000).toHex());
    }

    // Values of every type go through the writer and come back; numbers below zero, empty
    // values and the extremes of each type among them.
    void readsEveryType() {
        // The order of this list is the order of the values in each row below, and the comparison
        // goes by position. A field added here needs a value in both rows.
        const std::vector<ParadoxField> fields = {
            {"Key", ParadoxType::AutoIncrement, 4}, {"Short", ParadoxType::Short, 2},
            {"Long", ParadoxType::Long, 4},         {"Number", ParadoxType::Number, 8},
            {"Money", ParadoxType::Currency, 8},    {"Bcd", ParadoxType::Bcd, 2},
            {"Flag", ParadoxType::Logical, 1},      {"Day", ParadoxType::Date, 4},
            {"Hour", ParadoxType::Time, 4},         {"When", ParadoxType::Timestamp, 8},
            {"Raw", ParadoxType::Bytes, 4},         {"Blob", ParadoxType::Binary, 20},
            {"Ole", ParadoxType::Ole, 10},          {"Text", ParadoxType::Alpha, 5}};
        // The first row holds low and negative values and a 5000-byte Ole value, the second zeros,
        // a leap day and midnight, with its last four fields blank. Zero, false and midnight must
        // come back as values, and the blanks as invalid variants. Bcd values are given as text,
        // so their decimals are compared exactly.
        const std::vector<Values> rows = {
            {1, -32767, -2147483647, -1.5, 12.25, "-123.45", false, QDate(1, 1, 1),
             QTime(23, 59, 59, 999), at(1999, 12, 31, 23, 59, 58),
             QByteArray("\x01\x02\x03\x04", 4), QByteArray("\0\1\2", 3), QByteArray(5000, 'o'),
             "abcde"},
            {7, 0, 0, 0.0, -0.5, "0.07", true, QDate(2024, 2, 29), QTime(0, 0),
             at(2024, 2, 29, 12, 0, 0), QVariant(), QVariant(), QVariant(), QVariant()},
        };
        QTemporaryDir folder;
        ParadoxWriter writer("Types.db", fields);
        for (const Values& row : rows) writer.addRecord(row);
        // Writes to disk, and not just to memory as other tests do, so the reader also has to find
        // the blob file beside the table by itself.
        writer.write(folder.filePath("Types.db"));
        const Table read = Table::read(folder.filePath("Types.db"));
        // Guards the indexing in the loops below.
        QCOMPARE(read.records().size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t f = 0; f < fields.size(); ++f) {
                QCOMPARE(read.records()[r][f], rows[r][f]);
            }
        // The counter follows the highest key, 7, and not the number of rows, which is 2.
        QCOMPARE(read.header().lastAutoIncrement, 7);
    }

    // Format levels 3 (no second header part), 4, 5 and 7 (a longer table name), with blocks
    // of 1 to 32 KB.
    void readsEveryFormatLevel_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("kilobytes");
        QTest::newRow("level 3") << 0x03 << 1;
        QTest::newRow("level 4") << 0x09 << 4;
        QTest::newRow("level 5") << 0x0B << 2;
        QTest::newRow("level 7") << 0x0C << 32;
    }
    void readsEveryFormatLevel() {
        QFETCH(int, version);
        QFETCH(int, kilobytes);
        ParadoxOptions options;
        options.versionId = version;
        options.blockKilobytes = kilobytes;
        ParadoxWriter writer(
            "Level.db", {{"Id", ParadoxType::AutoIncrement, 4}, {"Имя", ParadoxType::Alpha, 20}},
            options);
        // A record takes 4 + 20 = 24 bytes. Behind the 6-byte head a 1 KB block has room for 42 of
        // them and a 32 KB block for 1365, so 2000 records need at least 48 blocks at level 3 and
        // still two at level 7. Every level thus has to follow the chain from block to block.
        for (int key = 1; key <= 2000; ++key)
            writer.addRecord({key, QString("Запись %1").arg(key)});
        // The blob bytes are left empty, since neither field keeps anything outside the table.
        const Table read =
            Table::parse("Level.db", writer.tableBytes(), {}, platform::CodePage::Cp1251);
        QCOMPARE(read.header().versionId, version);
        QCOMPARE(read.header().blockSize, kilobytes * 1024);
        QCOMPARE(read.fields()[1].name, QString("Имя"));
        QCOMPARE(read.records().size(), size_t(2000));
        // The last record by index, which shows that the order of the records holds across the
        // blocks up to the end of the chain.
        QCOMPARE(read.records()[1999][1].toString(), QString("Запись 2000"));
    }

    // Records come from the chain of blocks and from each block up to its last record; what
    // lies after it, and blocks out of the chain, hold deleted records.
    void readsOnlyLiveRecords() {
        ParadoxOptions options;
        // Three to a block spreads the ten keys as 3, 3, 3 and 1, which leaves room behind the
        // last live record for a deleted one.
        options.recordsPerBlock = 3;
        ParadoxWriter writer("Live.db", {{"Id", ParadoxType::AutoIncrement, 4}}, options);
        for (int key : {2, 3, 5, 8, 13, 21, 34, 55, 89, 144}) writer.addRecord({key});
        writer.addDeletedRecord({1000});
        writer.addFreeBlock({{2000}, {2001}});
        const Table read = Table::parse("Live.db", writer.tableBytes(), {});
        // Four blocks in the chain and the free one. The header counts both kinds, so this number
        // must not be used to decide how many blocks hold live records.
        QCOMPARE(read.header().fileBlocks, 5);
        std::vector<QVariant> keys = column(read, 0);
        QCOMPARE(keys, (std::vector<QVariant>{2, 3, 5, 8, 13, 21, 34, 55, 89, 144}));
    }

    void decodesTextsOfTests() {
        // 30 characters repeated 20 times make 600, far more than the 11 bytes of the field, so
        // the text has to come from the .MB file. Its line ends must survive as \r\n.
        const QString memo = QString("Первая строка\r\nвторая строка\r\n").repeated(20);
        const QByteArray picture = storedPicture(bitmapFile(3000));
        ParadoxOptions options;
        options.codePage = 866;  // as Russian tables often say, with texts in cp1251
        QTemporaryDir folder;
        ParadoxWriter writer("Question.db",
                             {{"Qid", ParadoxType::AutoIncrement, 4},
                              {"Text", ParadoxType::Alpha, 255},
                              {"Memo", ParadoxType::Memo, 11},
                              {"Pict", ParadoxType::Graphic, 11}},
                             options);
        writer.addRecord({1, cyrillic255(), memo, picture});
        writer.addRecord({2, "Ёж", "Короткий", QVariant()});
        writer.write(folder.filePath("Question.db"));
        const Table read = Table::read(folder.filePath("Question.db"), platform::CodePage::Cp1251);
        QCOMPARE(read.records()[0][1].toString(), cyrillic255());
        QCOMPARE(read.records()[0][2].toString(), memo);
        QCOMPARE(read.records()[0][3].toByteArray(), picture);
        QCOMPARE(read.records()[1][1].toString(), "Ёж");
        QCOMPARE(read.records()[1][2].toString(), "Короткий");
        QVERIFY(read.records()[1][3].isNull());
        // The same file read with the other page must give other letters. This shows that the page
        // passed by the caller decides, and that the reader does not quietly replace it with the
        // one that suits the texts.
        QVERIFY(Table::read(folder.filePath("Question.db"), platform::CodePage::Cp866)
                    .records()[1][1]
                    .toString() != "Ёж");
    }

    // The header's code page is checked against the texts; the header wins only where the
    // texts read as well in its page, and a disagreement is noted.
    void readsTextsInTheirCodePage_data() {
        // The columns are the page named in the header, the page the texts are really written in,
        // the text, and whether the reader should leave a note about a disagreement.
        QTest::addColumn<int>("header");
        QTest::addColumn<platform::CodePage>("written");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("noted");
        using platform::CodePage;
        const QString russian = "Сколько углов у треугольника? Три - ответ №1, ёлка";
        const QString western = "Où est la bibliothèque? Straße, garçon, naïve";
        QTest::newRow("1251 as said") << 1251 << CodePage::Cp1251 << russian << false;
        QTest::newRow("866 as said") << 866 << CodePage::Cp866 << russian << false;
        QTest::newRow("1252 as said") << 1252 << CodePage::Cp1252 << western << false;
        QTest::newRow("866 said, 1251 written") << 866 << CodePage::Cp1251 << russian << true;
        QTest::newRow("1251 said, 866 written") << 1251 << CodePage::Cp866 << russian << true;
        QTest::newRow("1252 said, 1251 written") << 1252 << CodePage::Cp1251 << russian << true;
        QTest::newRow("1251 said, 1252 written") << 1251 << CodePage::Cp1252 << western << true;
        QTest::newRow("437 said, 866 written") << 437 << CodePage::Cp866 << russian << true;
        // With no page in the header there is nothing to contradict, so the reader finds cp1251
        // from the texts without leaving a note.
        QTest::newRow("none said, 1251 written") << 0 << CodePage::Cp1251 << russian << false;
        // ASCII letters have the same bytes in both pages. The text cannot speak against the
        // header, so no note is due although the two pages differ.
        QTest::newRow("plain letters") << 866 << CodePage::Cp1251 << "Only ASCII here" << false;
    }
    void readsTextsInTheirCodePage() {
        QFETCH(int, header);
        QFETCH(platform::CodePage, written);
        QFETCH(QString, text);
        QFETCH(bool, noted);
        ParadoxOptions options;
        options.codePage = header;
        // A table that names no page is written at level 3, whose header has no second part; the
        // other rows use level 5.
        options.versionId = header == 0 ? 0x03 : 0x0B;
        options.textCodePage = written;
        ParadoxWriter writer("Texts.db",
                             {{"Id", ParadoxType::AutoIncrement, 4},
                              {"Short", ParadoxType::Alpha, 100},
                              {"Long", ParadoxType::Memo, 11}},
                             options);
        writer.addRecord({1, text, text.repeated(3)});
        writer.addRecord({2, text.left(10), QVariant()});
        // No page is passed, which leaves the choice to the reader. That choice is what this test
        // is about, and an explicit page would bypass it.
        const Table read = Table::parse("Texts.db", writer.tableBytes(), writer.blobBytes());
        QCOMPARE(read.records()[0][1].toString(), text);
        QCOMPARE(read.records()[0][2].toString(), text.repeated(3));
        QCOMPARE(read.records()[1][1].toString(), text.left(10));
        // The flag turns into the expected count, 0 or 1, so a second note about the same table
        // fails as well. It also guards the access to notes()[0] below.
        QCOMPARE(read.notes().size(), qsizetype(noted));
        if (noted) {
            QVERIFY2(read.notes()[0].contains(QString("кодовая страница %1").arg(header)),
                     qPrintable(read.notes()[0]));
            QVERIFY2(read.notes()[0].contains("«Texts.db»"), qPrintable(read.notes()[0]));
        }
    }

    // One value that cannot be decoded is left empty and noted by its record and field; the
    // other values and records are read. The first was found by the fuzz target.
    void leavesUndecodableValuesEmpty_data() {
        // Each row gives the index of a field, the raw bytes to lay over it and a part of the
        // expected note. The bytes must be exactly as long as the field is stored, for example 17
        // for the Bcd field: "82" and 32 digits make 34 hex digits.
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("time past any date") << 1 << QByteArray(8, '\xff') << "неверное время";
        QTest::newRow("time before day one")
            << 1 << QByteArray::fromHex("3ff0000000000000") << "неверное время";
        QTest::newRow("date past any calendar")
            << 2 << QByteArray::fromHex("ffffffff") << "неверная дата";
        QTest::newRow("time of day past midnight")
            << 3 << QByteArray::fromHex("86000000") << "неверное время суток";
        QTest::newRow("number with a digit past 9")
            << 4 << QByteArray::fromHex("82" + QByteArray(32, 'f')) << "неверная цифра";
        QTest::newRow("memo pointing past the .MB file")
            << 5 << QByteArray::fromHex("0000000000000f00000e3000000000") << "Notes.MB";
    }
    void leavesUndecodableValuesEmpty() {
        QFETCH(int, field);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const std::vector<ParadoxField> fields = {
            {"Id", ParadoxType::AutoIncrement, 4}, {"When", ParadoxType::Timestamp, 8},
            {"Day", ParadoxType::Date, 4},         {"Hour", ParadoxType::Time, 4},
            {"Sum", ParadoxType::Bcd, 2},          {"Note", ParadoxType::Memo, 15}};
        // Values that decode well, used for all three records. The key is replaced for each, and
        // the middle record then has one field overwritten.
        const Values good = {
            1,       at(2000, 1, 1, 10, 0, 0),          QDate(2000, 1, 2), QTime(9, 30),
            "12.50", QString("Пояснение ").repeated(40)};
        ParadoxWriter writer("Notes.db", fields);
        for (int key = 1; key <= 3; ++key) {
            Values values = good;
            values[0] = key;
            writer.addRecord(values);
        }
        QByteArray table = writer.tableBytes();
        // The header, the head of the first block and one whole record come before the second
        // record. A record here takes 4 + 8 + 4 + 4 + 17 + 15 = 52 bytes, so the second begins at
        // 2048 + 6 + 52 = 2106.
        int offset = 0x800 + 6 + writer.encodeRecord(good).size();  // the second record
        // Adds the stored lengths of the fields in front of the chosen one. The size of a Bcd
        // field is not its stored length, which is 17 bytes, so it needs a case of its own. For
        // field 4 the sum is 4 + 8 + 4 + 4 = 20, giving offset 2126.
        for (int i = 0; i < field; ++i)
            offset += fields[size_t(i)].type == ParadoxType::Bcd ? 17 : fields[size_t(i)].size;
        // Replaces as many bytes as it puts in, so nothing behind the field moves and the third
        // record stays readable.
        table.replace(offset, bytes.size(), bytes);
        const Table read = Table::parse("Notes.db", table, writer.blobBytes());
        QCOMPARE(read.records().size(), size_t(3));
        QVERIFY(read.records()[1][size_t(field)].isNull());
        // The same field in the records before and after must keep its value, and below the key of
        // the damaged record too: the loss is limited to one value.
        QCOMPARE(read.records()[0][size_t(field)], good[size_t(field)]);
        QCOMPARE(read.records()[2][size_t(field)], good[size_t(field)]);
        QCOMPARE(read.records()[1][0], QVariant(2));
        QCOMPARE(read.notes().size(), 1);
        const QString note = read.notes()[0];
        // Notes count records from 1, so the record at index 1 is named as 2.
        QVERIFY2(note.contains(QString("запись 2, поле «%1»").arg(fields[size_t(field)].name)),
                 qPrintable(note));
        QVERIFY2(note.contains(problem) && note.contains("оставлено пустым"), qPrintable(note));
    }

    // A table copied short in its last block reads when each record of the block lies inside
    // the file, and fails when one does not.
    void readsACutLastBlockWithWholeRecords() {
        ParadoxOptions options;
        options.recordsPerBlock = 3;
        ParadoxWriter writer(
            "Cut.db", {{"Id", ParadoxType::AutoIncrement, 4}, {"Text", ParadoxType::Alpha, 20}},
            options);
        for (int key = 1; key <= 5; ++key) writer.addRecord({key, QString("Запись %1").arg(key)});
        const QByteArray table = writer.tableBytes();
        // Five records, three to a block, fill one block and put two records in the second. That
        // one starts behind the 0x800-byte header and a first block of 0x800 bytes, at 4096.
        const int lastBlock = 0x800 + 0x800;
        // The end of the fifth record: 4096 + 6 + 2 * 24 = 4150. The file is cut here, far short
        // of a full block.
        const int wholeEnd = lastBlock + 6 + 2 * 24;
        const Table read = Table::parse("Cut.db", table.left(wholeEnd), {});
        QCOMPARE(read.records().size(), size_t(5));
        QCOMPARE(read.records()[4][1].toString(), "Запись 5");
        try {
            // One byte less takes the last byte of record 5, and the whole read must fail instead
            // of returning four records.
            Table::parse("Cut.db", table.left(wholeEnd - 1), {});
            QFAIL("a record cut short was read");
        } catch (const platform::EDatabaseError& error) {
            QVERIFY2(error.text().contains("«Cut.db» повреждена"), qPrintable(error.text()));
        }
    }

    // Only regular files are read, each no further than its size: a pipe, a folder or a device
    // under a table's name fails at once, never waits or reads without end.
    void readsOnlyRegularFiles_data() {
        // The columns are the file to replace, what to put in its place and a part of the expected
        // error.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("table a pipe") << "Question.db"
                                      << "fifo"
                                      << "не обычный файл";
        QTest::newRow("table a folder") << "Question.db"
                                        << "folder"
                                        << "не обычный файл";
        QTest::newRow("blob file a pipe") << "Question.MB"
                                          << "fifo"
                                          << "не обычный файл";
        QTest::newRow("blob file the endless zeros") << "Question.MB"
                                                     << "zero"
                                                     << "не обычный файл";
        QTest::newRow("blob file a folder") << "Question.MB"
                                            << "folder"
                                            << "не обычный файл";
        QTest::newRow("blob file a link to nothing") << "Question.MB"
                                                     << "dangling"
                                                     << "Нет файла";
        QTest::newRow("two blob files") << "question.mb"
                                        << "copy"
                                        << "различаются только регистром";
    }
    void readsOnlyRegularFiles() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir folder;
        ParadoxWriter writer("Question.db", {{"Qid", ParadoxType::AutoIncrement, 4},
                                             {"Text", ParadoxType::Memo, 11}});
        // 3000 letters do not fit into the 11-byte field, so the reader has to open the .MB file
        // and meets whatever has been put there.
        writer.addRecord({1, QString(3000, u'ы')});
        const QString table = folder.filePath("Question.db");
        writer.write(table);
        const QString path = folder.filePath(name);
        // For "copy" the original must stay, since the test needs Question.MB and question.mb side
        // by side. That takes a file system which tells upper and lower case apart.
        if (kind != "copy") QFile::remove(path);
        // Opening a pipe for reading waits until somebody writes to it. If the reader opened it
        // without looking at its kind first, the test would hang here, not fail.
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "dangling") QVERIFY(QFile::link(folder.filePath("gone.MB"), path));
        if (kind == "copy") QVERIFY(QFile::copy(folder.filePath("Question.MB"), path));
        const QString text = readError(table);
        QVERIFY2(text.contains(error), qPrintable(text));
        // The error must name the file at fault with its full path, which is the replaced one or,
        // with two blob files, the one the writer made.
        QVERIFY2(text.contains(folder.filePath(kind == "copy" ? "Question.MB" : name)),
                 qPrintable(text));
        // The quick check looks at the table alone: with a bad blob file it still says yes, and
        // with a pipe or folder in the table's place it says no.
        QCOMPARE(store::paradox::isParadoxTable(table), name.endsWith(".mb", Qt::CaseInsensitive));
    }

    // A damaged table fails with an error that names its file, never reads outside it.
    void refusesDamagedTables_data() {
        // The columns are a keyword for the damage, the file that the error must name and a part
        // of its text. The test compares the keyword with literals, so a misspelt one would leave
        // the table whole.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("table cut short") << "db"
                                         << "Question.db"
                                         << "повреждена или обрезана";
        QTest::newRow("blob file missing") << "no mb"
                                           << "Question.MB"
                                           << "Не найден файл";
        QTest::newRow("encrypted") << "password"
                                   << "Question.db"
                                   << "защищена паролем";
        QTest::newRow("not a table") << "text"
                                     << "Question.db"
                                     << "не является таблицей";
        QTest::newRow("chain in a loop") << "loop"
                                         << "Question.db"
                                         << "цепочка блоков";
    }
    void refusesDamagedTables() {
        QFETCH(QString, damage);
        QFETCH(QString, file);
        QFETCH(QString, error);
        QTemporaryDir folder;
        ParadoxOptions options;
        // Two to a block gives three blocks with 2, 2 and 1 records. The cut and the loop below
        // both rely on the third block being the last.
        options.recordsPerBlock = 2;
        if (damage == "password") options.password = 0x12345678;
        ParadoxWriter writer(
            "Question.db",
            {{"Qid", ParadoxType::AutoIncrement, 4}, {"Text", ParadoxType::Memo, 11}}, options);
        for (int key = 1; key <= 5; ++key) writer.addRecord({key, QString(3000 + key, u'ы')});
        const QString table = folder.filePath("Question.db");
        writer.write(table);
        QFile db(table);
        QFile mb(folder.filePath("Question.MB"));
        // The third block starts at 0x800 + 2 * 0x800 = 6144. With its head and 10 more bytes the
        // file ends at 6160, inside the one record there, which is 4 + 11 = 15 bytes long.
        if (damage == "db") QVERIFY(db.resize(0x800 + 2 * 0x800 + 6 + 10));  // into a record
        if (damage == "no mb") QVERIFY(mb.remove());
        if (damage == "text") {
            // WriteOnly empties the file on opening, so the text below is all that is left of the
            // table.
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write("just some text\n");
            db.close();
        }
        if (damage == "loop") {
            // ReadWrite keeps the contents, which matters here because two bytes are changed and
            // the rest has to stay a valid table.
            QVERIFY(db.open(QIODevice::ReadWrite));
            db.seek(0x800 + 2 * 0x800);  // the third block leads back to the first
            // The first two bytes of a block hold the number of the next one, lowest byte first,
            // and blocks count from 1. A reader that followed the chain without keeping track
            // would never come to its end.
            db.write(QByteArray("\x01\x00", 2));
            db.close();
        }
        const QString text = readError(table);
        QVERIFY2(text.contains(error), qPrintable(text));
        QVERIFY2(text.contains(folder.filePath(file)), qPrintable(text));
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the code that moc
// generates for it has to be included here, after the class.
EKZ_TEST_MAIN(ParadoxReaderTest)
#include "test_paradox_reader.moc"
