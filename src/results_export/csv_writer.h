#pragma once

#include <QString>

class QIODevice;

namespace results {

class ShownResults;

// A text cell as a CSV field: quoted when it holds the separator, a quote or a line break, and
// with an apostrophe in front when a spreadsheet would take it for a formula.
QString csvText(const QString& text);

// The results as CSV for any spreadsheet: UTF-8 with a byte-order mark, ";" between fields,
// CR LF after every line, a header line first. False when the device refused a write.
bool writeCsv(const ShownResults& results, QIODevice& device);

}  // namespace results
