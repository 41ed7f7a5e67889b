#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "paradox/paradox_table.h"

// Writes Paradox tables for tests, in the encodings that real Paradox tables show (its tests
// check its bytes against public tables of that kind): the tables of
// test folders, and damaged and unusual ones.
namespace testsupport {

using ParadoxType = store::paradox::FieldType;

struct ParadoxField {
    QString name;
    ParadoxType type;
    int size = 0;  // as the field descriptor holds it: bytes in the record, BCD places
};

struct ParadoxOptions {
    int blockKilobytes = 2;
    int versionId = 0x0B;
    int codePage = 1251;                                           // as the header names it
    platform::CodePage textCodePage = platform::CodePage::Cp1251;  // as the texts are written
    int keyFields = 1;
    quint32 password = 0;     // not 0: the table is marked encrypted
    int recordsPerBlock = 0;  // 0: as many as a block holds
    // The last auto-increment value given; by default the largest written.
    std::optional<qint32> lastAutoIncrement;
};

class ParadoxWriter {
  public:
    using Values = std::vector<QVariant>;  // as the reader gives them; null for empty

    ParadoxWriter(const QString& tableName, std::vector<ParadoxField> fields,
                  ParadoxOptions options = {});

    void addRecord(const Values& values);
    // Bytes of a record left after the last record of the last block: a deleted record.
    void addDeletedRecord(const Values& values);
    // A block out of the chain that still holds the bytes of records.
    void addFreeBlock(const std::vector<Values>& records);

    const QString& tableName() const { return tableName_; }
    QByteArray tableBytes() const;
    // Empty when no value needed the .MB file.
    QByteArray blobBytes() const;
    // Writes the .DB file and, when it has one, the .MB file beside it (same name, ".MB").
    void write(const QString& path) const;

    // The encoding of one record alone; blob values it needs go to this table's .MB file.
    QByteArray encodeRecord(const Values& values);

  private:
    QByteArray encodeField(const ParadoxField& field, const QVariant& value);
    QByteArray encodeBlob(const ParadoxField& field, const QByteArray& value);
    quint32 storeBlob(const QByteArray& value);
    QByteArray header(int chainBlocks, int fileBlocks) const;
    QByteArray block(const std::vector<QByteArray>& records, int next, int previous,
                     const QByteArray& slack = {}) const;
    int recordSize() const;
    int headerSize() const;
    int blockSize() const { return options_.blockKilobytes * 1024; }

    QString tableName_;
    std::vector<ParadoxField> fields_;
    ParadoxOptions options_;
    std::vector<QByteArray> records_;
    QByteArray deleted_;
    std::vector<std::vector<QByteArray>> freeBlocks_;
    QByteArray blobs_;
    qint64 sharedBlock_ = 0;  // the sub-allocated block being filled, or 0
    int freeSlot_ = 0;
    qint64 freeOffset_ = 0;
    qint32 largestAutoIncrement_ = 0;
};

}  // namespace testsupport
