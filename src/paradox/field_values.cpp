#include "paradox/field_values.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "platform_core/error.h"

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
// The calendar's years that tables hold.
constexpr int kLastYear = 9999;

bool inCalendar(const QDate& date) {
    return date.isValid() && date.year() >= 1 && date.year() <= kLastYear;
}

FieldValue undecodable(const QString& problem) { return {QVariant(), problem}; }

FieldValue timestampValue(const uchar* data) {
    const double stored = floatingValue(data);
    if (!(stored >= 0 && stored < kLastMs)) return undecodable(QStringLiteral("неверное время"));
    const qint64 ms = qint64(stored + 0.5);
    const QDate date = dateOfDay(ms / kMsPerDay);
    if (!inCalendar(date)) return undecodable(QStringLiteral("неверное время"));
    // In UTC, which applies no zone: a table's times are wall-clock times without one, and
    // finding the local zone's offset for every record would cost more than reading it.
    return {QVariant(QDateTime(date, timeOfMs(ms), Qt::UTC)), QString()};
}

FieldValue dateValue(const uchar* data) {
    const QDate date = dateOfDay(qint32(flippedSign<quint32>(data)));
    if (!inCalendar(date)) return undecodable(QStringLiteral("неверная дата"));
    return {QVariant(date), QString()};
}

FieldValue timeValue(const uchar* data) {
    const qint32 ms = qint32(flippedSign<quint32>(data));
    if (ms < 0 || ms >= kMsPerDay) return undecodable(QStringLiteral("неверное время суток"));
    return {QVariant(timeOfMs(ms)), QString()};
}

// A sign bit and the count of decimal places in the first byte, then 32 digits of four bits;
// a negative number has every bit but the sign flipped.
FieldValue bcdValue(const uchar* data, int places) {
    const bool negative = !(data[0] & 0x80);
    QString digits;
    for (int i = 0; i < kBcdDigits; ++i) {
        uchar byte = data[1 + i / 2];
        if (negative) byte = ~byte;
        const int digit = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (digit > 9) return undecodable(QStringLiteral("неверная цифра числа"));
        digits += QChar(u'0' + digit);
    }
    QString whole = digits.left(kBcdDigits - places);
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString text = negative ? QStringLiteral("-") + whole : whole;
    if (places > 0) text += u'.' + digits.right(places);
    return {QVariant(text), QString()};
}

QByteArray textBytes(const uchar* data, int length) {
    const auto* end = std::find(data, data + length, uchar(0));
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(end - data));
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

// A value whose place in the .MB file is damaged is one value lost, not the table: the error
// of the blob file becomes the value's problem. A missing .MB file still fails the table.
FieldValue blobFieldValue(const FieldInfo& field, const uchar* data, const BlobFile& blobs) {
    QByteArray bytes;
    try {
        bytes = blobValue(field, data, blobs);
    } catch (const platform::EDatabaseError& error) {
        if (blobs.isMissing()) throw;
        return undecodable(error.text());
    }
    return {bytes.isEmpty() ? QVariant() : QVariant(bytes), QString()};
}

FieldValue plainValue(const QVariant& value) { return {value, QString()}; }

}  // namespace

FieldValue fieldValue(const FieldInfo& field, const uchar* data, const BlobFile& blobs) {
    if (isBlob(field.type)) return blobFieldValue(field, data, blobs);
    if (allZero(data, field.width())) return {};
    switch (field.type) {
        case FieldType::Alpha:
            return plainValue(QVariant(textBytes(data, field.size)));
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            return plainValue(integerValue(data, field.size));
        case FieldType::Number:
        case FieldType::Currency:
            return plainValue(QVariant(floatingValue(data)));
        case FieldType::Logical:
            return plainValue(QVariant((data[0] & 0x7F) != 0));
        case FieldType::Date:
            return dateValue(data);
        case FieldType::Time:
            return timeValue(data);
        case FieldType::Timestamp:
            return timestampValue(data);
        case FieldType::Bcd:
            return bcdValue(data, field.size);
        case FieldType::Bytes:
            return plainValue(
                QVariant(QByteArray(reinterpret_cast<const char*>(data), field.size)));
        default:
            return {};
    }
}

bool isText(FieldType type) { return type == FieldType::Alpha || type == FieldType::Memo; }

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
