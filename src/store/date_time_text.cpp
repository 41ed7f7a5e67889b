#include "store/date_time_text.h"

namespace store {
namespace {

// Writes the value's last digits at the place and returns the place after them.
char16_t* writePadded(char16_t* place, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) place[i] = char16_t(u'0' + value % 10);
    return place + digits;
}

// The number of the given digits at the given place, or -1 when one of them is not a digit.
int digitsAt(QStringView text, qsizetype from, int count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t digit = text[i].unicode();
        if (digit < u'0' || digit > u'9') return -1;
        value = value * 10 + (digit - u'0');
    }
    return value;
}

}  // namespace

void writeDisplayDateTime(const DateTimeValue& moment, char16_t* place) {
    // The parts at once: each of day(), month() and year() works out the calendar date anew.
    int year = 0;
    int month = 0;
    int day = 0;
    moment.date.getDate(&year, &month, &day);
    place = writePadded(place, day, 2);
    *place++ = u'.';
    place = writePadded(place, month, 2);
    *place++ = u'.';
    place = writePadded(place, year, 4);
    *place++ = u' ';
    place = writePadded(place, moment.time.hour(), 2);
    *place++ = u':';
    place = writePadded(place, moment.time.minute(), 2);
    *place++ = u':';
    writePadded(place, moment.time.second(), 2);
}

QString displayDateTime(const DateTimeValue& moment) {
    if (!moment.date.isValid()) return QString();
    // Written into one buffer: a grid shows a date in every row it paints.
    char16_t text[kDisplayDateTimeLength];
    writeDisplayDateTime(moment, text);
    return QString(reinterpret_cast<const QChar*>(text), kDisplayDateTimeLength);
}

QString displayDateTime(const QDateTime& moment) {
    return displayDateTime(DateTimeValue{moment.date(), moment.time()});
}

std::optional<DateTimeValue> storedDateTime(const QVariant& stored) {
    if (stored.isNull()) return std::nullopt;
    const QString text = stored.toString();
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return DateTimeValue{date, time};
}

}  // namespace store
