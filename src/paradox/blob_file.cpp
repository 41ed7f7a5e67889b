/*
 * Finds the bytes of a blob field from the location and length in its record's tail. value()
 * splits the location into block and slot, then hands over to single() for a value with its own
 * run of blocks or to subAllocated() for one that shares a block. Both check the block's type and
 * its stored length against the tail before copying the bytes out, so the result does not depend
 * on the file's buffer.
 */
#include "paradox/blob_file.h"

#include "platform_core/error.h"

namespace store::paradox {
namespace {

constexpr qint64 kBlockSize = 4096;
constexpr quint32 kSingleSlot = 0xFF;
constexpr int kSlots = 64;

enum BlockType : quint8 { kSingleBlock = 2, kSubAllocatedBlock = 3 };

// A single value: type, count of 4 KB blocks, length, modification number, then the value.
constexpr qint64 kSingleCount = 1;
constexpr qint64 kSingleLength = 3;
constexpr qint64 kSingleData = 9;

// A sub-allocated block: type, count (1), then from byte 12 one 5-byte entry per slot: offset
// of the value in 16-byte units, its length in 16-byte units rounded up, the modification
// number, and the length modulo 16.
constexpr qint64 kSlotTable = 12;
constexpr qint64 kSlotSize = 5;
constexpr qint64 kUnit = 16;

}  // namespace

QByteArray BlobFile::value(const BlobTail& tail) const {
    if (isMissing())
        throw platform::EDatabaseError(
            QStringLiteral("Не найден файл «%1» со значениями полей таблицы").arg(bytes_.file()));
    // The low byte is the slot, the rest the block's offset: 0x3005 means slot 5 of the block at
    // 0x3000. Offset 0 is the header, which holds no values.
    const qint64 block = tail.location & ~quint32(0xFF);
    const quint32 slot = tail.location & 0xFF;
    if (block == 0 || block % kBlockSize != 0)
        bytes_.fail(QStringLiteral("неверная ссылка на блок"));
    if (slot == kSingleSlot) return single(block, tail.length);
    if (slot >= kSlots) bytes_.fail(QStringLiteral("неверный номер значения в блоке"));
    return subAllocated(block, int(slot), tail.length);
}

QByteArray BlobFile::single(qint64 block, quint32 length) const {
    if (bytes_.byte(block, u"блок значения") != kSingleBlock)
        bytes_.fail(QStringLiteral("ссылка на блок другого вида"));
    const qint64 blocks = bytes_.word(block + kSingleCount, u"блок значения");
    if (bytes_.longWord(block + kSingleLength, u"блок значения") != length)
        bytes_.fail(QStringLiteral("длина значения не совпадает с записью"));
    // The 9 header bytes count too: a value of 5000 bytes needs 5009, so two blocks. A block count
    // of 0 fails here even for an empty value.
    if (kSingleData + qint64(length) > blocks * kBlockSize)
        bytes_.fail(QStringLiteral("значение длиннее своих блоков"));
    bytes_.at(block, blocks * kBlockSize, u"блоки значения за концом файла");
    const uchar* data = bytes_.at(block + kSingleData, length, u"значение за концом файла");
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
}

QByteArray BlobFile::subAllocated(qint64 block, int slot, quint32 length) const {
    bytes_.at(block, kBlockSize, u"блок значений за концом файла");
    if (bytes_.byte(block, u"блок значений") != kSubAllocatedBlock)
        bytes_.fail(QStringLiteral("ссылка на блок другого вида"));
    const uchar* entry =
        bytes_.at(block + kSlotTable + slot * kSlotSize, kSlotSize, u"блок значений");
    const qint64 offset = entry[0] * kUnit;
    const qint64 units = entry[1];
    // The value must start past the slot table, which ends at byte 332, and end within the block.
    // Lengths are compared in rounded-up units: 20 bytes make 2.
    if (offset < kSlotTable + kSlots * kSlotSize || units != (qint64(length) + kUnit - 1) / kUnit ||
        offset + qint64(length) > kBlockSize)
        bytes_.fail(QStringLiteral("неверное место значения в блоке"));
    const uchar* data = bytes_.at(block + offset, length, u"значение за концом файла");
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
}

}  // namespace store::paradox
