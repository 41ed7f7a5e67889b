#pragma once

#include <QDateTime>
#include <QString>

namespace store {

// A date and time as every window and export shows it, whatever the system's locale:
// "01.12.2026 10:00:00" (day, month, year, hours, minutes, seconds).
QString dateTimeText(const QDateTime& moment);
// The moment of a text in that form; invalid for any other text.
QDateTime fromDateTimeText(const QString& text);

}  // namespace store
