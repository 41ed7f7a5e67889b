#include "store/date_time_text.h"

namespace store {
namespace {

void appendPadded(QString& text, int value, int digits) {
    for (int divisor = digits == 4 ? 1000 : 10; divisor > 0; divisor /= 10)
        text += QChar(u'0' + (value / divisor) % 10);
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

QString displayDateTime(const DateTimeValue& moment) {
    if (!moment.date.isValid()) return QString();
    // The parts at once: each of day(), month() and year() works out the calendar date anew.
    int year = 0;
    int month = 0;
    int day = 0;
    moment.date.getDate(&year, &month, &day);
    QString text;
    text.reserve(19);
    appendPadded(text, day, 2);
    text += u'.';
    appendPadded(text, month, 2);
    text += u'.';
    appendPadded(text, year, 4);
    text += u' ';
    appendPadded(text, moment.time.hour(), 2);
    text += u':';
    appendPadded(text, moment.time.minute(), 2);
    text += u':';
    appendPadded(text, moment.time.second(), 2);
    return text;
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
