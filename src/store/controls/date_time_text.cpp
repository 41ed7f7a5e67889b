/*
 * Takes the locale's short format apart once, at construction, into a list of pieces, and then
 * builds each shown text by walking that list with the six numbers read from the stored text. A
 * format the pieces cannot express clears composable_, and each call then goes to the locale
 * instead. Text that does not read as a date and time comes back unchanged, before either way is
 * tried. Calls change nothing in the object, so one formatter serves any number of cells.
 */
#include "store/controls/date_time_text.h"

#include <QDateTime>
#include <algorithm>
#include <optional>
#include <utility>

namespace store {
namespace {

// The stored fields and where they lie in "yyyy-MM-dd HH:mm:ss".
struct Stored {
    int year, month, day, hour, minute, second;
};

// Reads a fixed run of digits: "07" gives 0 and then 0 * 10 + 7 = 7. The flag is only ever
// cleared, so one flag covers several calls, and the value means nothing once it is false. The
// caller makes sure the text is long enough.
int digitsAt(const QString& text, int from, int count, bool& ok) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t digit = text[i].unicode();
        if (digit < u'0' || digit > u'9') ok = false;
        value = value * 10 + (digit - u'0');
    }
    return value;
}

std::optional<Stored> readStored(const QString& text) {
    // The length check comes first, as the positions below are read without further checks. A date
    // alone, 10 characters, ends here and is shown as stored.
    if (text.size() != 19 || text[10] != QLatin1Char(' ')) return std::nullopt;
    bool ok = true;
    const Stored stored{digitsAt(text, 0, 4, ok),  digitsAt(text, 5, 2, ok),
                        digitsAt(text, 8, 2, ok),  digitsAt(text, 11, 2, ok),
                        digitsAt(text, 14, 2, ok), digitsAt(text, 17, 2, ok)};
    // Digits alone are not enough: 2023-02-29 and an hour of 24 are refused here.
    if (!ok || !QDate::isValid(stored.year, stored.month, stored.day) ||
        !QTime::isValid(stored.hour, stored.minute, stored.second))
        return std::nullopt;
    return stored;
}

void appendNumber(QString& text, int value, int width) {
    const QString digits = QString::number(value);
    // Width is a minimum: 7 at width 2 gives "07", while 12 at width 1 stays "12".
    if (digits.size() < width) text += QString(width - digits.size(), QLatin1Char('0'));
    text += digits;
}

}  // namespace

DateTimeText::DateTimeText(const QLocale& locale)
    : locale_(locale),
      format_(locale.dateTimeFormat(QLocale::ShortFormat)),
      am_(locale.amText()),
      pm_(locale.pmText()) {
    // Form 0 holds the short names and form 1 the long ones, so a piece of width 3 or 4 finds its
    // list at width - 3.
    for (int form = 0; form < 2; ++form) {
        const auto length = form == 0 ? QLocale::ShortFormat : QLocale::LongFormat;
        for (int month = 1; month <= 12; ++month)
            monthNames_[form] << locale.monthName(month, length);
        for (int day = 1; day <= 7; ++day) dayNames_[form] << locale.dayName(day, length);
    }
    // Other digits than the ASCII ones are the locale's to write.
    composable_ = locale.zeroDigit() == QStringLiteral("0") && parse(format_);
}

// The letters of a short form that stand for numbers; any other letter (names of days and
// months, time zones) leaves the form to the locale.
void DateTimeText::add(QChar letter, int count) {
    // A run longer than the form allows still adds its piece, but the piece is never used, because
    // composable_ is now false.
    const auto number = [&](Part part, int most) {
        if (count > most) composable_ = false;
        pieces_.push_back({part, count, QString()});
    };
    switch (letter.unicode()) {
        case u'd':
            if (count >= 3) return number(Part::DayName, 4);
            return number(Part::Day, 2);
        case u'M':
            if (count >= 3) return number(Part::MonthName, 4);
            return number(Part::Month, 2);
        case u'y':
            // Only "yy" and "yyyy" have a meaning here; other lengths go to the locale.
            if (count != 2 && count != 4) composable_ = false;
            pieces_.push_back({Part::Year, count, QString()});
            return;
        case u'H':
            return number(Part::Hour, 2);
        case u'h':
            return number(Part::Hour12, 2);
        case u'm':
            return number(Part::Minute, 2);
        case u's':
            return number(Part::Second, 2);
        case u'A':
        case u'a':
            // parse() has already stepped over the "p", so "AP" arrives with a count of 1 and only
            // a repeated "a" is refused.
            if (count > 1) composable_ = false;
            pieces_.push_back(
                {Part::Meridiem, 0, letter == u'A' ? QStringLiteral("AP") : QStringLiteral("ap")});
            return;
        default:
            composable_ = false;
    }
}

// One pass from left to right: other characters gather in literal until a run of letters closes
// it. "dd.MM.yy" becomes day 2, ".", month 2, ".", year 2. The constructor stores the result in
// composable_, so a false returned early also counts.
bool DateTimeText::parse(const QString& format) {
    composable_ = true;
    QString literal;
    for (int i = 0; i < format.size() && composable_;) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text is literal even where it holds letters. Two quotes side by side stand
            // for one apostrophe, and an unclosed quote gives the whole format to the locale.
            const int end = format.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) return false;
            literal += end == i + 1 ? QStringLiteral("'") : format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (!c.isLetter()) {
            literal += c;
            ++i;
            continue;
        }
        int count = 1;
        while (i + count < format.size() && format[i + count] == c) ++count;
        // "AP" and "ap" are one letter of the meridiem.
        if ((c == u'A' || c == u'a') && i + 1 < format.size() &&
            format[i + 1].toLower() == QLatin1Char('p'))
            ++i;
        // The literal goes in before the letters that follow it, and the exchange leaves it empty
        // for the next one.
        if (!literal.isEmpty()) pieces_.push_back({Part::Literal, 0, std::exchange(literal, {})});
        add(c, count);
        i += count;
    }
    if (!literal.isEmpty()) pieces_.push_back({Part::Literal, 0, literal});
    // Looked for only after the whole scan, since the meridiem may stand after the hour it
    // governs.
    const bool meridiem = std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& piece) {
        return piece.part == Part::Meridiem;
    });
    // Without a meridiem "h" counts the hours of the whole day, as "H" does.
    for (Piece& piece : pieces_)
        if (piece.part == Part::Hour12 && !meridiem) piece.part = Part::Hour;
    return composable_;
}

QString DateTimeText::operator()(const QString& text) const {
    const std::optional<Stored> stored = readStored(text);
    if (!stored) return text;
    // UTC has no clock changes, so an hour that the local zone skips in spring is still shown as
    // stored.
    if (!composable_)
        return locale_.toString(
            QDateTime(QDate(stored->year, stored->month, stored->day),
                      QTime(stored->hour, stored->minute, stored->second), Qt::UTC),
            format_);
    QString shown;
    shown.reserve(format_.size() + 4);
    for (const Piece& piece : pieces_) {
        switch (piece.part) {
            case Part::Literal:
                shown += piece.text;
                break;
            case Part::Day:
                appendNumber(shown, stored->day, piece.width);
                break;
            case Part::DayName:
                // dayOfWeek() runs from 1 for Monday to 7, the list from 0: 2024-05-07, a Tuesday,
                // gives 2 and so entry 1.
                shown += dayNames_[piece.width - 3].at(
                    QDate(stored->year, stored->month, stored->day).dayOfWeek() - 1);
                break;
            case Part::Month:
                appendNumber(shown, stored->month, piece.width);
                break;
            case Part::MonthName:
                shown += monthNames_[piece.width - 3].at(stored->month - 1);
                break;
            case Part::Year:
                // The short year keeps its zero: 2007 % 100 = 7, shown as "07".
                appendNumber(shown, piece.width == 2 ? stored->year % 100 : stored->year,
                             piece.width == 2 ? 2 : 4);
                break;
            case Part::Hour:
                appendNumber(shown, stored->hour, piece.width);
                break;
            case Part::Hour12:
                // The twelve-hour clock has no 0: hours 0 and 12 both show 12, and 15 shows 3.
                appendNumber(shown, stored->hour % 12 == 0 ? 12 : stored->hour % 12, piece.width);
                break;
            case Part::Minute:
                appendNumber(shown, stored->minute, piece.width);
                break;
            case Part::Second:
                appendNumber(shown, stored->second, piece.width);
                break;
            case Part::Meridiem: {
                // Midnight, hour 0, is in the first half and noon, hour 12, in the second.
                const QString& meridiem = stored->hour < 12 ? am_ : pm_;
                shown +=
                    piece.text == QStringLiteral("AP") ? meridiem.toUpper() : meridiem.toLower();
                break;
            }
        }
    }
    return shown;
}

}  // namespace store
