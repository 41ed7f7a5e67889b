#pragma once

#include <QString>

#include "store/date_time_text.h"

namespace results {

class ShownResults;

// A sheet holds this many rows; the header takes one.
inline constexpr int kMostSheetResults = 1048575;

// The test's name as a sheet may be named: at most 31 characters, none of those that sheet
// names forbid, never empty.
QString sheetName(const QString& testName);

// The text as a workbook's cell holds it: a text that reads like the escape of a character
// ("_x0041_") gets its underscore escaped, so that readers show it as it is.
QString cellText(const QString& text);

// A date and time as a workbook's number of days (from 1900, with its 29 February), a little
// past the second so that readers which cut the time to whole seconds show that second. Only
// for years from 1900.
double sheetDateTime(const store::DateTimeValue& moment);

// Writes the results as a workbook into the file: a bold, frozen header line, names and grades
// as text, dates as date-time cells shown day.month.year, scores as numbers, columns as wide as
// their texts. Fails with EInOutError naming the target, the file the user chose.
void writeXlsx(const ShownResults& results, const QString& file, const QString& target);

}  // namespace results
