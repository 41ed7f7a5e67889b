/*
 * Reads and writes single values of a table's current record, which a Field reaches through table_
 * and index_. Readers fetch the stored variant and convert it, and a null value reads as 0, an
 * empty text or an invalid date. Writers bring the value to the form that the field's type stores
 * and hand it to the table's setValue; empty input goes to clear() instead. Field::setValue picks
 * the writer by the type of the variant it gets. Values that a field cannot take are refused with
 * platform::EDatabaseError.
 */
#include <QLocale>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform_core/error.h"
#include "store/table.h"
#include "store/table_impl.h"

// Fields: the conversions between what the windows read and write and the stored form of each
// field type (integers, text cut to the field's size, date-time as "YYYY-MM-DD HH:MM:SS" local
// time, memo text with CR LF line breaks, pictures as bytes).
namespace store {
namespace {

// Does not return, so functions with a result, such as asInteger, may end in it without a return
// statement.
[[noreturn]] void refuse(const QString& text) { throw platform::EDatabaseError(text); }

bool isInteger(FieldType type) { return type == FieldType::Integer || type == FieldType::AutoInc; }
bool isText(FieldType type) { return type == FieldType::String || type == FieldType::Memo; }

// Counts code points: a surrogate pair is two units but one character.
qsizetype characterCount(QStringView text) {
    return text.size() - std::count_if(text.begin(), text.end(),
                                       [](QChar unit) { return unit.isLowSurrogate(); });
}

}  // namespace

// The size counts code points, but the cut falls between graphemes. With size 3, "abe" followed by
// a combining acute and "d" is cut to "ab", as the accented e takes two code points and would make
// four.
QString cutToSize(const QString& text, int size) {
    // A size of 0 or less sets no limit. A text never has more characters than units, so a short
    // one needs no count.
    if (size <= 0 || text.size() <= size) return text;
    // The cut lies within twice the size in code units; the unit after it settles the last
    // boundary, and the rest of a long text need not be looked at.
    const QStringView head = QStringView(text).left(2 * qsizetype(size) + 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    qsizetype kept = 0;
    qsizetype count = 0;
    // toNextBoundary returns -1 past the end, which ends the loop; kept stays at the last boundary
    // that fits.
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        count += characterCount(head.sliced(kept, end - kept));
        if (count > size) break;
        kept = end;
    }
    return text.left(kept);
}

namespace {

QString withCrLf(QString text) {
    // Breaks are first brought to a single LF, or the CR LF pairs already there would be doubled:
    // "a\r\nb\rc" becomes "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

qint32 parseInteger(const QString& text, const FieldDef& field) {
    bool ok = false;
    // Parsed in 64 bits, so 3000000000 gets the message about the range and not the one about a
    // wrong number.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        refuse(QStringLiteral("Поле «%1»: «%2» не является целым числом").arg(field.name, text));
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        refuse(QStringLiteral("Поле «%1»: число %2 вне допустимых границ").arg(field.name, text));
    return qint32(value);
}

// Another program may store a number beyond 32 bits: it reads as the nearest 32-bit value.
qint32 nearest32(qint64 value) {
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

qint32 nearest32(const QVariant& stored) {
    if (stored.typeId() != QMetaType::Double) return nearest32(stored.toLongLong());
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3. NaN is sorted out and the rest clamped
    // before the cast, which is undefined for a double outside the target's range.
    const double rounded = std::round(stored.toDouble());
    if (std::isnan(rounded)) return 0;
    return qint32(std::clamp<double>(rounded, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

QString storedText(QDate date, QTime time) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm:ss"));
}

// The stored form of a typed date and time: "YYYY-MM-DD HH:MM:SS" (seconds or the time may be
// left out), else the locale's short form. Dates and times are
// taken as they stand, so that writing one looks up no time zone.
QString storedDateTime(const QString& typed) {
    const QString text = typed.trimmed();
    // The first ten characters must be the date. "2026-12-01" gives midnight and "2026-12-01
    // 10:00" gets seconds 00; when the date or the rest does not fit, the whole text is tried in
    // the locale's form.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QString rest = text.mid(10).trimmed();
    if (date.isValid()) {
        if (rest.isEmpty()) return storedText(date, QTime(0, 0));
        for (const QString& format : {QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
            const QTime time = QTime::fromString(rest, format);
            if (time.isValid()) return storedText(date, time);
        }
    }
    const QDateTime moment = QLocale().toDateTime(text, QLocale::ShortFormat);
    return moment.isValid() ? storedText(moment.date(), moment.time()) : QString();
}

QString storedDateTime(const QDateTime& moment) {
    // Other time specs are turned into local time before the zone is dropped: 10:00 UTC is stored
    // as 13:00 on a machine three hours ahead.
    const QDateTime local = moment.timeSpec() == Qt::LocalTime ? moment : moment.toLocalTime();
    return storedText(local.date(), local.time());
}

// Goes through the stored form, so it reads whatever storedDateTime accepts, including dates typed
// into a String field.
QDateTime parseDateTime(const QString& text) {
    const QString stored = storedDateTime(text);
    return stored.isEmpty() ? QDateTime() : QDateTime::fromString(stored, kStoredDateTimeFormat);
}

[[noreturn]] void cannotRead(const FieldDef& field, const QString& kind) {
    refuse(QStringLiteral("Поле «%1» нельзя прочитать как %2").arg(field.name, kind));
}

[[noreturn]] void cannotHold(const FieldDef& field) {
    refuse(QStringLiteral("Поле «%1» не может хранить такое значение").arg(field.name));
}

}  // namespace

QString Field::name() const { return table_->d->file.fieldDef(index_).name; }
FieldType Field::type() const { return table_->d->file.fieldDef(index_).type; }
int Field::size() const { return table_->d->file.fieldDef(index_).size; }
bool Field::required() const { return table_->d->file.fieldDef(index_).required; }

bool Field::isNull() const { return table_->d->currentValue(index_).isNull(); }

qint32 Field::asInteger() const {
    // A null pointer means that the variant must be read instead; a pointer to an empty optional
    // gives 0.
    if (const std::optional<qint64>* number = table_->d->currentWholeNumber(index_))
        return nearest32(number->value_or(0));
    const QVariant& stored = table_->d->currentValue(index_);
    const FieldDef& field = table_->d->file.fieldDef(index_);
    // The stored form of an integer field, read without a conversion.
    if (isInteger(field.type) && stored.typeId() == QMetaType::LongLong)
        return nearest32(*static_cast<const qlonglong*>(stored.constData()));
    if (stored.isNull()) return 0;
    if (isInteger(field.type)) return nearest32(stored);
    if (isText(field.type)) return parseInteger(stored.toString(), field);
    cannotRead(field, QStringLiteral("целое число"));
}

QString Field::asString() const {
    const QVariant& stored = table_->d->currentValue(index_);
    if (stored.isNull()) return QString();
    // One character per byte, which setAsString turns back with toLatin1.
    if (type() == FieldType::Graphic) return QString::fromLatin1(stored.toByteArray());
    return stored.toString();
}

QDateTime Field::asDateTime() const {
    const QVariant& stored = table_->d->currentValue(index_);
    const FieldDef& field = table_->d->file.fieldDef(index_);
    // Null is answered before the type is checked, so it gives an invalid QDateTime for a field of
    // any type.
    if (stored.isNull()) return QDateTime();
    if (field.type != FieldType::DateTime && field.type != FieldType::String)
        cannotRead(field, QStringLiteral("дату и время"));
    const QDateTime value = parseDateTime(stored.toString());
    if (!value.isValid()) cannotRead(field, QStringLiteral("дату и время"));
    return value;
}

QByteArray Field::asBytes() const {
    const QVariant& stored = table_->d->currentValue(index_);
    if (stored.typeId() == QMetaType::QByteArray) return stored.toByteArray();
    return stored.isNull() ? QByteArray() : stored.toString().toUtf8();
}

int Field::pictureSize() const { return int(table_->d->currentSize(index_)); }

QVariant Field::value() const {
    // Null is settled first, because the typed readers return 0 or an empty value for it and the
    // difference would be lost.
    if (isNull()) return QVariant();
    switch (type()) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            return QVariant(asInteger());
        case FieldType::DateTime:
            return QVariant(asDateTime());
        case FieldType::Graphic:
            return QVariant(asBytes());
        default:
            return QVariant(asString());
    }
}

void Field::setAsInteger(qint32 value) {
    const FieldDef& field = table_->d->file.fieldDef(index_);
    // Stored as a 64-bit LongLong, the type that asInteger reads without a conversion.
    if (isInteger(field.type))
        table_->d->setValue(index_, QVariant(qlonglong(value)));
    else if (isText(field.type))
        table_->d->setValue(index_, cutToSize(QString::number(value), field.size));
    else
        cannotHold(field);
}

void Field::setAsString(const QString& value) {
    const FieldDef& field = table_->d->file.fieldDef(index_);
    // An empty text clears a field of any type, so null and empty are not kept apart.
    if (value.isEmpty()) return clear();
    switch (field.type) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            return table_->d->setValue(index_, QVariant(qlonglong(parseInteger(value, field))));
        case FieldType::String:
            return table_->d->setValue(index_, cutToSize(value, field.size));
        case FieldType::Memo:
            return table_->d->setValue(index_, withCrLf(value));
        case FieldType::DateTime: {
            const QString stored = storedDateTime(value);
            // Refused before setValue is reached, so the field keeps its former value.
            if (stored.isEmpty())
                refuse(QStringLiteral("Поле «%1»: «%2» не является датой и временем")
                           .arg(field.name, value));
            return table_->d->setValue(index_, stored);
        }
        case FieldType::Graphic:
            return setAsBytes(value.toLatin1());
    }
}

void Field::setAsDateTime(const QDateTime& value) {
    const FieldDef& field = table_->d->file.fieldDef(index_);
    // An invalid moment clears the field before its type is looked at.
    if (!value.isValid()) return clear();
    if (field.type == FieldType::DateTime)
        table_->d->setValue(index_, storedDateTime(value));
    else if (field.type == FieldType::String)
        table_->d->setValue(index_, cutToSize(storedDateTime(value), field.size));
    else
        cannotHold(field);
}

void Field::setAsBytes(const QByteArray& value) {
    const FieldDef& field = table_->d->file.fieldDef(index_);
    if (value.isEmpty()) return clear();
    // Bytes for a text field go through setAsString, so that the cut and the line breaks are
    // handled in one place.
    if (field.type == FieldType::Graphic)
        table_->d->setValue(index_, QVariant(value));
    else if (isText(field.type))
        setAsString(QString::fromUtf8(value));
    else
        cannotHold(field);
}

void Field::setValue(const QVariant& value) {
    if (value.isNull()) return clear();
    switch (value.typeId()) {
        case QMetaType::QString:
            return setAsString(value.toString());
        case QMetaType::QDateTime:
            return setAsDateTime(value.toDateTime());
        case QMetaType::QByteArray:
            return setAsBytes(value.toByteArray());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // Goes as text so that parseInteger checks the range: 3000000000 for an Integer field
            // is refused, not wrapped to 32 bits.
            return setAsString(QString::number(value.toLongLong()));
        default:
            // A double 1.5 arrives as "1.5", which an Integer field refuses.
            return setAsString(value.toString());
    }
}

// Null is passed on for every type; whether the field is required is not checked here.
void Field::clear() { table_->d->setValue(index_, QVariant()); }

}  // namespace store
