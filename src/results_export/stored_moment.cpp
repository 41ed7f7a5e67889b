#include "results_export/stored_moment.h"

#include <cmath>

namespace results {
namespace {

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;
constexpr qint64 kMsPerMinute = 60 * 1000;
// The engine reads Julian day numbers from the start of its calendar to the end of the year
// 9999.
constexpr double kLastJulianDay = 5373484.4999;

// A moment as milliseconds since the midnight that begins the date of Julian day number 0;
// a Julian day n begins at the noon of that date n.
using Moment = qint64;

Moment momentOf(const QDate& date, qint64 msOfDay) {
    return date.toJulianDay() * kMsPerDay + msOfDay;
}

store::DateTimeValue roundedToSecond(Moment moment) {
    const qint64 seconds = (moment + 500) / 1000;
    return {QDate::fromJulianDay(seconds / 86400),
            QTime::fromMSecsSinceStartOfDay(int(seconds % 86400) * 1000)};
}

// Reads fixed-width numbers and separators from a text, as the engine's parser does.
class Reader {
  public:
    explicit Reader(QStringView text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    bool take(char16_t c) {
        if (atEnd() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Exactly `count` digits, within the bounds.
    std::optional<int> number(int count, int least, int most) {
        if (text_.size() - at_ < count) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = text_[at_ + i].unicode();
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        if (value < least || value > most) return std::nullopt;
        at_ += count;
        return value;
    }
    // The fraction after a decimal point, as milliseconds (any number of digits).
    double fraction() {
        double value = 0;
        double unit = 0.1;
        while (!atEnd() && text_[at_].isDigit()) {
            value += unit * (text_[at_].unicode() - u'0');
            unit /= 10;
            ++at_;
        }
        return value * 1000;
    }
    void skipBlanks() {
        while (!atEnd() && text_[at_].isSpace()) ++at_;
    }
    // Blanks and "T" between a date and its time; false when there are none.
    bool skipSeparators() {
        const qsizetype from = at_;
        while (!atEnd() && (text_[at_].isSpace() || text_[at_] == u'T')) ++at_;
        return at_ > from;
    }

  private:
    QStringView text_;
    qsizetype at_ = 0;
};

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.SSS" and a zone: milliseconds of the day in UTC, which may
// fall on the day before or after.
std::optional<qint64> timeOfDay(Reader& reader) {
    const auto hours = reader.number(2, 0, 24);
    if (!hours || !reader.take(u':')) return std::nullopt;
    const auto minutes = reader.number(2, 0, 59);
    if (!minutes) return std::nullopt;
    double ms = (*hours * 60.0 + *minutes) * kMsPerMinute;
    if (reader.take(u':')) {
        const auto seconds = reader.number(2, 0, 59);
        if (!seconds) return std::nullopt;
        ms += *seconds * 1000.0;
        if (reader.take(u'.')) ms += reader.fraction();
    }
    reader.skipBlanks();
    if (reader.take(u'Z') || reader.take(u'z')) return qint64(std::llround(ms));
    const int sign = reader.take(u'+') ? -1 : reader.take(u'-') ? 1 : 0;
    if (sign == 0) return qint64(std::llround(ms));
    const auto zoneHours = reader.number(2, 0, 14);
    if (!zoneHours || !reader.take(u':')) return std::nullopt;
    const auto zoneMinutes = reader.number(2, 0, 59);
    if (!zoneMinutes) return std::nullopt;
    return qint64(std::llround(ms)) + sign * (*zoneHours * 60 + *zoneMinutes) * kMsPerMinute;
}

std::optional<Moment> dateAndTime(QStringView text) {
    Reader reader(text);
    const auto year = reader.number(4, 0, 9999);
    if (!year || !reader.take(u'-')) return std::nullopt;
    const auto month = reader.number(2, 1, 12);
    if (!month || !reader.take(u'-')) return std::nullopt;
    const auto day = reader.number(2, 1, 31);
    if (!day) return std::nullopt;
    // Days past the month's end run into the next month, as in the engine.
    const QDate date = QDate(*year, *month, 1).addDays(*day - 1);
    if (!date.isValid()) return std::nullopt;  // the year 0, which the calendar lacks
    qint64 ms = 0;
    if (!reader.atEnd()) {
        if (!reader.skipSeparators()) return std::nullopt;
        const auto time = timeOfDay(reader);
        if (!time || !reader.atEnd()) return std::nullopt;
        ms = *time;
    }
    return momentOf(date, ms);
}

std::optional<Moment> timeAlone(QStringView text) {
    Reader reader(text);
    const auto time = timeOfDay(reader);
    if (!time || !reader.atEnd()) return std::nullopt;
    return momentOf(QDate(2000, 1, 1), *time);
}

std::optional<Moment> julianDay(double day) {
    if (!(day >= 0 && day <= kLastJulianDay)) return std::nullopt;
    // Julian days begin at noon.
    return std::llround(day * double(kMsPerDay)) + kMsPerDay / 2;
}

std::optional<Moment> julianDayText(QStringView text) {
    bool ok = false;
    const double day = text.toDouble(&ok);
    return ok ? julianDay(day) : std::nullopt;
}

std::optional<Moment> momentOfText(QStringView text) {
    if (auto moment = dateAndTime(text)) return moment;
    if (auto moment = timeAlone(text)) return moment;
    return julianDayText(text);
}

}  // namespace

std::optional<store::DateTimeValue> storedMoment(const QVariant& stored) {
    if (stored.isNull()) return std::nullopt;
    // The form the program writes, read at once.
    if (auto moment = store::storedDateTime(stored)) return moment;
    std::optional<Moment> moment;
    switch (stored.typeId()) {
        case QMetaType::Double:
        case QMetaType::LongLong:
        case QMetaType::Int:
            moment = julianDay(stored.toDouble());
            break;
        default:
            moment = momentOfText(stored.toString());
    }
    if (!moment) return std::nullopt;
    const store::DateTimeValue rounded = roundedToSecond(*moment);
    if (!rounded.date.isValid()) return std::nullopt;
    return rounded;
}

}  // namespace results
