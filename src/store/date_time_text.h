#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>

// How dates and times reach people: "01.12.2026 10:00:00" (day, month, year, hours, minutes,
// seconds) whatever the locale, so that a printed list, an exported file and the screen agree.
namespace store {

struct DateTimeValue {
    QDate date;
    QTime time;
};

QString displayDateTime(const DateTimeValue& moment);
// The same characters of a valid moment written at the place, for a writer of many lines.
inline constexpr int kDisplayDateTimeLength = 19;  // dd.MM.yyyy hh:mm:ss
void writeDisplayDateTime(const DateTimeValue& moment, char16_t* place);
QString displayDateTime(const QDateTime& moment);

// A date-time field's value as Table::valueAt hands it out, in kStoredDateTimeFormat; nothing
// for an empty value or a text of another form. Read digit by digit and without a time zone,
// since an export reads a million of them and the tables keep local time as it stood.
std::optional<DateTimeValue> storedDateTime(const QVariant& stored);

}  // namespace store
