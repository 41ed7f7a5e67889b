/*
 * Builds a Paradox table and its blob file in memory, then saves them. Records are encoded as they
 * are added, and that step also appends long blob values to blobs_ and raises
 * largestAutoIncrement_, so the order of the add calls decides where blobs land. The header and
 * the blocks are put together only in tableBytes(), from the records gathered so far, which leaves
 * the writer unchanged and free to take more records.
 */
#include "paradox_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <stdexcept>

#include "platform_core/codepages.h"

namespace testsupport {
namespace {

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;
constexpr int kBlobBlock = 4096;
constexpr int kSlotTable = 12;
constexpr int kSlots = 64;
// The table starts at 12 and has 64 entries of 5 bytes, so it ends at 332; the next multiple of 16
// is 336, or 0x150.
constexpr int kFirstSharedData = 0x150;  // the slot table rounded up to 16 bytes
constexpr int kLargestShared = 2048;
// Four bytes of location, four of length and two more, as encodeBlob() fills them.
constexpr int kTail = 10;

// Overwrites sizeof(T) bytes in place and never grows the array, so the caller must have sized it.
// Callers name T to fix the width written.
template <class T>
void putLittle(QByteArray& bytes, qint64 offset, T value) {
    qToLittleEndian<T>(value, bytes.data() + offset);
}

template <class T>
QByteArray big(T value) {
    QByteArray bytes(sizeof(T), '\0');
    qToBigEndian<T>(value, bytes.data());
    return bytes;
}

// Big-endian with the sign bit inverted, so that comparing bytes gives numeric order: in two bytes
// -1 becomes 7F FF, 0 becomes 80 00 and 1 becomes 80 01. A width other than 2 gives four bytes.
QByteArray flippedInteger(qint64 value, int width) {
    if (width == 2) return big<quint16>(quint16(qint16(value)) ^ 0x8000);
    return big<quint32>(quint32(qint32(value)) ^ 0x80000000u);
}

// Keeps numeric order under byte comparison: a negative value has all its bits inverted, another
// only its sign bit. 1.0 (3FF0...) becomes BFF0..., and -1.0 (BFF0...) becomes 400FFF....
QByteArray flippedDouble(double value) {
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & (quint64(1) << 63)) ? ~bits : bits ^ (quint64(1) << 63);
    return big<quint64>(bits);
}

// Counts days so that 1 January of year 1 is day 1, not day 0.
qint64 dayNumber(const QDate& date) {
    return date.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
}

// Gives one byte per QChar; a character that the code page lacks becomes "?".
QByteArray encoded(const QString& text, platform::CodePage page) {
    QByteArray bytes;
    for (const QChar character : text)
        bytes += char(platform::encodeChar(page, character).value_or('?'));
    return bytes;
}

// Packs 32 decimal digits, two to a byte, behind a byte with the sign and the places. "12.5" with
// 2 places gives 82, fourteen zero bytes, then 12 50. The text must hold plain digits with no more
// decimals than places, because leftJustified() here pads but does not cut.
QByteArray bcd(const QString& text, int places) {
    const bool negative = text.startsWith(u'-');
    QString digits = negative ? text.mid(1) : text;
    QString whole = digits.section(u'.', 0, 0);
    QString fraction = digits.section(u'.', 1).leftJustified(places, u'0');
    const QString all = QString(whole + fraction).rightJustified(32, u'0');
    QByteArray bytes(17, '\0');
    bytes[0] = char((negative ? 0x00 : 0x80) | places);
    for (int i = 0; i < 32; ++i) {
        const int digit = all[i].unicode() - u'0';
        bytes[1 + i / 2] = char(bytes[1 + i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    // A negative number has its digit bytes inverted but not its first byte: "-12.5" with 2 places
    // gives 02, fourteen FF bytes, then ED AF.
    if (negative)
        for (int i = 1; i < 17; ++i) bytes[i] = char(~bytes[i]);
    return bytes;
}

// Cuts first, so the count of zero bytes added cannot be negative; a value that is too long loses
// its end without an error.
QByteArray padded(QByteArray bytes, int size) {
    bytes.truncate(size);
    return bytes + QByteArray(size - bytes.size(), '\0');
}

}  // namespace

ParadoxWriter::ParadoxWriter(const QString& tableName, std::vector<ParadoxField> fields,
                             ParadoxOptions options)
    : tableName_(tableName), fields_(std::move(fields)), options_(options) {}

int ParadoxWriter::recordSize() const {
    int size = 0;
    // A BCD field declares its decimal places as its size, yet takes 17 bytes in the record.
    for (const ParadoxField& field : fields_)
        size += field.type == ParadoxType::Bcd ? 17 : field.size;
    return size;
}

int ParadoxWriter::headerSize() const { return 0x800 * (options_.versionId >= 0x0C ? 2 : 1); }

// Has lasting effects besides its result: blobs may be stored and the largest auto-increment
// raised. This holds for deleted records and free blocks too, since they are encoded here as well.
QByteArray ParadoxWriter::encodeRecord(const Values& values) {
    if (values.size() != fields_.size()) throw std::logic_error("one value per field");
    QByteArray record;
    for (size_t i = 0; i < fields_.size(); ++i) record += encodeField(fields_[i], values[i]);
    return record;
}

QByteArray ParadoxWriter::encodeField(const ParadoxField& field, const QVariant& value) {
    const int width = field.type == ParadoxType::Bcd ? 17 : field.size;
    // Text meant for a blob is converted to the table's text code page; another value is taken as
    // raw bytes.
    if (store::paradox::isBlob(field.type))
        return encodeBlob(field, value.typeId() == QMetaType::QString
                                     ? encoded(value.toString(), options_.textCodePage)
                                     : value.toByteArray());
    // Null is all zero bytes, which differs from the number zero: in a four-byte integer that is
    // 80 00 00 00.
    if (value.isNull()) return QByteArray(width, '\0');
    // Numbers and timestamps come out as 8 bytes, dates and times as 4 and logicals as 1, whatever
    // the field declares. The declared size must agree, or the later fields shift and the record
    // no longer matches recordSize().
    switch (field.type) {
        case ParadoxType::Alpha:
            return padded(encoded(value.toString(), options_.textCodePage), width);
        case ParadoxType::AutoIncrement:
            largestAutoIncrement_ = std::max(largestAutoIncrement_, value.toInt());
            return flippedInteger(value.toInt(), width);
        case ParadoxType::Short:
        case ParadoxType::Long:
            return flippedInteger(value.toInt(), width);
        case ParadoxType::Number:
        case ParadoxType::Currency:
            return flippedDouble(value.toDouble());
        case ParadoxType::Logical:
            return QByteArray(1, char(value.toBool() ? 0x81 : 0x80));
        case ParadoxType::Date:
            return flippedInteger(dayNumber(value.toDate()), 4);
        case ParadoxType::Time:
            return flippedInteger(value.toTime().msecsSinceStartOfDay(), 4);
        case ParadoxType::Timestamp: {
            const QDateTime moment = value.toDateTime();
            // Milliseconds counted from day number 0: one second past midnight on day 2 is 2 *
            // 86400000 + 1000 = 172801000.
            return flippedDouble(double(dayNumber(moment.date()) * kMsPerDay +
                                        moment.time().msecsSinceStartOfDay()));
        }
        case ParadoxType::Bcd:
            return bcd(value.toString(), field.size);
        default:
            return padded(value.toByteArray(), width);
    }
}

// The leader holds the start of the value (of a picture, the start of its bitmap after the
// 8-byte header); a value longer than the leader is stored whole in the .MB file.
QByteArray ParadoxWriter::encodeBlob(const ParadoxField& field, const QByteArray& value) {
    // The declared size includes the tail, so it must be at least 10. A size of 20 leaves a leader
    // of 10: a value of 10 bytes stays in the record, one of 11 goes to the .MB file.
    const int leader = field.size - kTail;
    QByteArray tail(kTail, '\0');
    if (!value.isEmpty()) {
        const bool inLeader = value.size() <= leader;
        putLittle<quint32>(tail, 0, inLeader ? 0 : storeBlob(value));
        putLittle<quint32>(tail, 4, quint32(value.size()));
        putLittle<quint16>(tail, 8, inLeader ? 0 : 1);
    }
    // The picture's header is skipped only when the whole value is also in the .MB file; a picture
    // that fits the leader has no other copy and keeps its header.
    const QByteArray start =
        field.type == ParadoxType::Graphic && value.size() > leader ? value.mid(8) : value;
    return padded(start, leader) + tail;
}

// Small values share a sub-allocated block, whose slots are given from the last one down;
// larger ones get blocks of their own.
quint32 ParadoxWriter::storeBlob(const QByteArray& value) {
    // The first block is taken up before any value is stored, so no shared block starts at offset
    // 0 and sharedBlock_ can use 0 for "none yet".
    if (blobs_.isEmpty()) {
        blobs_ = QByteArray(kBlobBlock, '\0');
        blobs_[1] = 1;
    }
    const qint64 units = (value.size() + 15) / 16;
    if (value.size() > kLargestShared) {
        const qint64 start = blobs_.size();
        // Nine header bytes come before the data, and the sum is rounded up to whole blocks: 4087
        // bytes still fit one block, 4088 need two.
        const qint64 blocks = (9 + value.size() + kBlobBlock - 1) / kBlobBlock;
        QByteArray run(blocks * kBlobBlock, '\0');
        run[0] = 2;
        putLittle<quint16>(run, 1, quint16(blocks));
        putLittle<quint32>(run, 3, quint32(value.size()));
        putLittle<quint16>(run, 7, 1);
        std::memcpy(run.data() + 9, value.constData(), size_t(value.size()));
        blobs_ += run;
        // Blocks start at multiples of 4096, which leaves the low byte free. FF there cannot be
        // mistaken for a slot, as slots run from 0 to 63.
        return quint32(start) | 0xFF;
    }
    // A new block is begun when there is none, when the slots are used up or when the data would
    // pass the end. An empty block has 3760 data bytes, so the largest shared value of 2048 fits,
    // but a second one opens another block.
    if (sharedBlock_ == 0 || freeSlot_ < 0 || freeOffset_ + units * 16 > kBlobBlock) {
        sharedBlock_ = blobs_.size();
        QByteArray block(kBlobBlock, '\0');
        block[0] = 3;
        block[1] = 1;
        blobs_ += block;
        freeSlot_ = kSlots - 1;
        freeOffset_ = kFirstSharedData;
    }
    // The pointer is taken after the block is appended, since growing blobs_ may move its bytes.
    char* entry = blobs_.data() + sharedBlock_ + kSlotTable + freeSlot_ * 5;
    // Offset and length are kept in units of 16 bytes, with the length's remainder at the end. A
    // first value of 20 bytes gets offset 21, 2 units and remainder 4; for 32 bytes the remainder
    // is 0, meaning that the last unit is full.
    entry[0] = char(freeOffset_ / 16);
    entry[1] = char(units);
    qToLittleEndian<quint16>(1, entry + 2);
    entry[4] = char(value.size() % 16);
    std::memcpy(blobs_.data() + sharedBlock_ + freeOffset_, value.constData(),
                size_t(value.size()));
    // Block offset and slot number share one value: the first small blob, in the block at 4096 and
    // slot 63, is at 0x103F.
    const quint32 location = quint32(sharedBlock_) | quint32(freeSlot_);
    freeOffset_ += units * 16;
    --freeSlot_;
    return location;
}

void ParadoxWriter::addRecord(const Values& values) { records_.push_back(encodeRecord(values)); }

// Only one deleted record is kept, so a second call replaces the first. It is not added to
// records_, and the header's count leaves it out.
void ParadoxWriter::addDeletedRecord(const Values& values) { deleted_ = encodeRecord(values); }

void ParadoxWriter::addFreeBlock(const std::vector<Values>& records) {
    std::vector<QByteArray> encoded;
    for (const Values& values : records) encoded.push_back(encodeRecord(values));
    freeBlocks_.push_back(encoded);
}

QByteArray ParadoxWriter::block(const std::vector<QByteArray>& records, int next, int previous,
                                const QByteArray& slack) const {
    QByteArray bytes(6, '\0');
    putLittle<quint16>(bytes, 0, quint16(next));
    putLittle<quint16>(bytes, 2, quint16(previous));
    // Holds where the last record starts, relative to the first, rather than a count: three
    // records of 40 bytes give 80, and none gives -40.
    putLittle<qint16>(bytes, 4, qint16((int(records.size()) - 1) * recordSize()));
    for (const QByteArray& record : records) bytes += record;
    // The offset above does not cover these bytes. In a block already full they are cut off by the
    // padding.
    bytes += slack;
    return padded(bytes, blockSize());
}

// Fills a zeroed array at fixed positions, then lays out the variable part with a running offset.
// Descriptors, names and field numbers must all end within headerSize(), because none of these
// writes grows the array.
QByteArray ParadoxWriter::header(int chainBlocks, int fileBlocks) const {
    QByteArray bytes(headerSize(), '\0');
    const bool extended = options_.versionId >= 0x05;
    putLittle<quint16>(bytes, 0x00, quint16(recordSize()));
    putLittle<quint16>(bytes, 0x02, quint16(headerSize()));
    bytes[0x04] = char(options_.keyFields > 0 ? 0 : 2);
    bytes[0x05] = char(options_.blockKilobytes);
    putLittle<quint32>(bytes, 0x06, quint32(records_.size()));
    putLittle<quint16>(bytes, 0x0A, quint16(chainBlocks));
    putLittle<quint16>(bytes, 0x0C, quint16(fileBlocks));
    // The chain runs in file order from block 1, so its last block number equals its length; both
    // are 0 for a table without records.
    putLittle<quint16>(bytes, 0x0E, quint16(chainBlocks > 0 ? 1 : 0));
    putLittle<quint16>(bytes, 0x10, quint16(chainBlocks));
    putLittle<quint16>(bytes, 0x21, quint16(fields_.size()));
    putLittle<quint16>(bytes, 0x23, quint16(options_.keyFields));
    putLittle<quint32>(bytes, extended ? 0x5C : 0x25, options_.password);
    bytes[0x39] = char(options_.versionId);
    putLittle<qint32>(bytes, 0x49, options_.lastAutoIncrement.value_or(largestAutoIncrement_));
    // The field descriptors follow the fixed part, which is 0x20 bytes longer from version id 0x05
    // on.
    qint64 offset = 0x58;
    if (extended) {
        putLittle<quint16>(bytes, 0x58, quint16(0x0100 | options_.versionId));
        putLittle<quint16>(bytes, 0x5A, quint16(0x0100 | options_.versionId));
        putLittle<quint16>(bytes, 0x6A, quint16(options_.codePage));
        offset = 0x78;
    }
    for (const ParadoxField& field : fields_) {
        bytes[offset++] = char(field.type);
        bytes[offset++] = char(field.size);
    }
    offset += 4 + 4 * qint64(fields_.size());  // pointers of the names while in memory
    const QByteArray name = encoded(tableName_, options_.textCodePage);
    std::memcpy(bytes.data() + offset, name.constData(), size_t(name.size()));
    // The table name has a fixed room whatever its length, and the untouched zeros after it end
    // the text.
    offset += options_.versionId >= 0x0C ? 261 : 79;
    for (const ParadoxField& field : fields_) {
        const QByteArray fieldName = encoded(field.name, options_.textCodePage);
        std::memcpy(bytes.data() + offset, fieldName.constData(), size_t(fieldName.size()));
        // The extra byte stays zero and separates this name from the next.
        offset += fieldName.size() + 1;
    }
    for (size_t i = 0; i < fields_.size(); ++i, offset += 2)
        putLittle<quint16>(bytes, offset, quint16(i + 1));
    std::memcpy(bytes.data() + offset, "ascii", 5);
    return bytes;
}

QByteArray ParadoxWriter::tableBytes() const {
    // With 2 KB blocks and records of 40 bytes, (2048 - 6) / 40 gives 51 per block, so 120 records
    // fall into blocks of 51, 51 and 18. A count set in the options must not exceed what fits, as
    // block() cuts the excess.
    const int perBlock =
        options_.recordsPerBlock > 0 ? options_.recordsPerBlock : (blockSize() - 6) / recordSize();
    std::vector<std::vector<QByteArray>> chain;
    for (size_t i = 0; i < records_.size(); i += size_t(perBlock))
        chain.emplace_back(
            records_.begin() + qsizetype(i),
            records_.begin() + qsizetype(std::min(records_.size(), i + size_t(perBlock))));
    const int chainBlocks = int(chain.size());
    QByteArray bytes = header(chainBlocks, chainBlocks + int(freeBlocks_.size()));
    // Block numbers start at 1 while i starts at 0, so i + 2 is the next block and i the previous
    // one; 0 ends the chain on either side. The deleted record follows the last block's records,
    // and without records it is not written.
    for (int i = 0; i < chainBlocks; ++i)
        bytes += block(chain[size_t(i)], i + 1 < chainBlocks ? i + 2 : 0, i,
                       i + 1 == chainBlocks ? deleted_ : QByteArray());
    // Free blocks lie after the chain with no links; only the header's count of file blocks
    // includes them.
    for (const auto& stale : freeBlocks_) bytes += block(stale, 0, 0);
    return bytes;
}

QByteArray ParadoxWriter::blobBytes() const { return blobs_; }

// Throws std::runtime_error when a file cannot be opened or written. Without blobs no .MB file is
// written, and one already there is left alone.
void ParadoxWriter::write(const QString& path) const {
    auto save = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + file.toStdString());
    };
    save(path, tableBytes());
    if (!blobs_.isEmpty()) {
        const QFileInfo info(path);
        save(info.dir().filePath(info.completeBaseName() + QStringLiteral(".MB")), blobs_);
    }
}

}  // namespace testsupport
