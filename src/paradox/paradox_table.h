#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

#include "platform_core/codepages.h"

// Read-only access to the Paradox tables of test folders in the old format. A table is
// read whole into memory: its header, its fields and every live record, with the values of
// memo and picture fields taken from the .MB file beside it. Only regular files are read, each
// no further than its size. Every offset and length is checked against the file, so a damaged
// table fails with EDatabaseError naming the file; a single value that cannot be decoded is left
// empty and told in the table's notes instead.
namespace store::paradox {

enum class FieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Binary = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// Whether the values of the type live in the .MB file, with a leader in the record.
bool isBlob(FieldType type);

struct FieldInfo {
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0;       // bytes in the record; for a BCD field, its decimal places
    int width() const;  // bytes the field takes in the record
};

struct Header {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;  // 1 to 32 KB
    qint64 recordCount = 0;
    int firstBlock = 0;
    int fileBlocks = 0;
    int fieldCount = 0;
    int keyFieldCount = 0;
    int versionId = 0;             // 0x03 to 0x0C
    int codePage = 0;              // as the header says; 0 for tables without one
    qint32 lastAutoIncrement = 0;  // the last value given; the next record gets one more
};

// One value per field, in field order. Empty values are null; otherwise: Alpha and Memo as
// QString; Short, Long and AutoIncrement as int; Number and Currency as double; BCD as its
// decimal text; Logical as bool; Date and Time as QDate and QTime; Timestamp as a QDateTime
// whose wall-clock time is the stored one, in UTC (the table has no zone); the other blobs and
// Bytes as QByteArray, as stored.
using Record = std::vector<QVariant>;

class Table {
  public:
    // Reads the .DB file and, when a value needs it, the .MB file of the same name beside it
    // (names matched without regard to case). Texts are decoded with the given code page, or
    // else with the one they read best in (paradox/text_code_page.h), the header's in a tie.
    static Table read(const QString& path, std::optional<platform::CodePage> textCodePage = {});
    // The same from bytes in memory; an empty blob file stands for a missing one. The name is
    // the one error texts give.
    static Table parse(const QString& name, const QByteArray& table, const QByteArray& blobs,
                       std::optional<platform::CodePage> textCodePage = {});

    const Header& header() const { return header_; }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    // Matched without regard to case; -1 when the table lacks the field.
    int fieldIndex(const QString& name) const;
    // The live records in the order of the block chain.
    const std::vector<Record>& records() const { return records_; }
    // The code page the texts were decoded with.
    platform::CodePage textCodePage() const { return textCodePage_; }
    // What was read otherwise than the table says, one sentence each: values left empty, by
    // record and field, and texts in another code page than the header names.
    const QStringList& notes() const { return notes_; }

  private:
    Header header_;
    std::vector<FieldInfo> fields_;
    std::vector<Record> records_;
    platform::CodePage textCodePage_ = platform::CodePage::Cp1252;
    QStringList notes_;
    friend class TableParser;
};

// Whether the file starts like a Paradox data table. Reads only its header, and only of a
// regular file.
bool isParadoxTable(const QString& path);

}  // namespace store::paradox
