#include "paradox/field_values.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace store::paradox {
namespace {

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;
constexpr int kBcdDigits = 32;
constexpr int kBcdBytes = 17;

// Days are counted from 1 January of the year 1, which is day 1.
QDate dateOfDay(qint64 day) {
    static const qint64 dayZero = QDate(1, 1, 1).toJulianDay() - 1;
    return QDate::fromJulianDay(dayZero + day);
}

bool allZero(const uchar* data, int length) {
    return std::all_of(data, data + length, [](uchar byte) { return byte == 0; });
}

template <class Unsigned>
Unsigned flippedSign(const uchar* data) {
    return qFromBigEndian<Unsigned>(data) ^ (Unsigned(1) << (sizeof(Unsigned) * 8 - 1));
}

QVariant integerValue(const uchar* data, int width) {
    if (width == 2) return QVariant(int(qint16(flippedSign<quint16>(data))));
    return QVariant(int(qint32(flippedSign<quint32>(data))));
}

double floatingValue(const uchar* data) {
    quint64 bits = qFromBigEndian<quint64>(data);
    bits = (bits & (quint64(1) << 63)) ? bits ^ (quint64(1) << 63) : ~bits;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QTime timeOfMs(qint64 ms) { return QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay)); }

// Later than any table's time, and still exact as a double.
constexpr double kLastMs = 1e15;

QVariant timestampValue(const uchar* data, const QString& file) {
    const double stored = floatingValue(data);
    if (!(stored >= 0 && stored < kLastMs)) failDamaged(file, QStringLiteral("неверное время"));
    const qint64 ms = qint64(stored + 0.5);
    const QDate date = dateOfDay(ms / kMsPerDay);
    // In UTC, which applies no zone: a table's times are wall-clock times without one, and
    // finding the local zone's offset for every record would cost more than reading it.
    return QVariant(QDateTime(date, timeOfMs(ms), Qt::UTC));
}

// A sign bit and the count of decimal places in the first byte, then 32 digits of four bits;
// a negative number has every bit but the sign flipped.
QVariant bcdValue(const uchar* data, int places) {
    const bool negative = !(data[0] & 0x80);
    QString digits;
    for (int i = 0; i < kBcdDigits; ++i) {
        uchar byte = data[1 + i / 2];
        if (negative) byte = ~byte;
        const int digit = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        digits += QChar(u'0' + std::min(digit, 9));
    }
    QString whole = digits.left(kBcdDigits - places);
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString text = negative ? QStringLiteral("-") + whole : whole;
    if (places > 0) text += u'.' + digits.right(places);
    return QVariant(text);
}

QString textValue(const uchar* data, int length, platform::CodePage codePage) {
    const auto* end = std::find(data, data + length, uchar(0));
    return platform::decodeBytes(codePage, QByteArrayView(data, qsizetype(end - data)));
}

QByteArray blobValue(const FieldInfo& field, const uchar* data, const BlobFile& blobs) {
    const int leader = field.size - BlobTail::kSize;
    const uchar* tail = data + leader;
    const BlobTail pointer{qFromLittleEndian<quint32>(tail), qFromLittleEndian<quint32>(tail + 4)};
    if (pointer.length == 0) return QByteArray();
    // A value short enough lives in the leader alone.
    if (pointer.location == 0 && pointer.length <= quint32(leader))
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(pointer.length));
    return blobs.value(pointer);
}

QVariant blobFieldValue(const FieldInfo& field, const uchar* data, const ValueContext& context) {
    const QByteArray bytes = blobValue(field, data, context.blobs);
    if (bytes.isEmpty()) return QVariant();
    if (field.type == FieldType::Memo)
        return QVariant(platform::decodeBytes(context.codePage, bytes));
    return QVariant(bytes);
}

}  // namespace

QVariant fieldValue(const FieldInfo& field, const uchar* data, const ValueContext& context) {
    if (isBlob(field.type)) return blobFieldValue(field, data, context);
    if (allZero(data, field.width())) return QVariant();
    switch (field.type) {
        case FieldType::Alpha:
            return QVariant(textValue(data, field.size, context.codePage));
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            return integerValue(data, field.size);
        case FieldType::Number:
        case FieldType::Currency:
            return QVariant(floatingValue(data));
        case FieldType::Logical:
            return QVariant((data[0] & 0x7F) != 0);
        case FieldType::Date: {
            const QDate date = dateOfDay(qint32(flippedSign<quint32>(data)));
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case FieldType::Time:
            return QVariant(timeOfMs(qint32(flippedSign<quint32>(data)) & 0x7FFFFFFF));
        case FieldType::Timestamp:
            return timestampValue(data, context.file);
        case FieldType::Bcd:
            return bcdValue(data, field.size);
        case FieldType::Bytes:
            return QVariant(QByteArray(reinterpret_cast<const char*>(data), field.size));
        default:
            return QVariant();
    }
}

int FieldInfo::width() const { return type == FieldType::Bcd ? kBcdBytes : size; }

bool isBlob(FieldType type) {
    switch (type) {
        case FieldType::Memo:
        case FieldType::Binary:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return true;
        default:
            return false;
    }
}

}  // namespace store::paradox
