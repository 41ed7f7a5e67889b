#pragma once

#include <QString>

namespace results {

class ShownResults;

// A sheet holds this many rows; the header takes one.
inline constexpr int kMostSheetResults = 1048575;

// The test's name as a sheet may be named: at most 31 characters, none of those that sheet
// names forbid, never empty.
QString sheetName(const QString& testName);

// Writes the results as a workbook at the path: a bold, frozen header line, names and grades as
// text, dates as date-time cells shown day.month.year, scores as numbers, columns as wide as
// their texts. Fails with EInOutError.
void writeXlsx(const ShownResults& results, const QString& path);

}  // namespace results
