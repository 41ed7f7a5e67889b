#pragma once

#include <QString>
#include <functional>

class QIODevice;

namespace results {

class ShownResults;

// The save dialog's filter: a workbook or a CSV text.
QString exportFileFilter();

// Writes a workbook into the file of the first path; failures name the second, the target.
using XlsxWriting = std::function<void(const QString& file, const QString& target)>;

// Saves a file in the form its extension names (.xlsx or .csv), whole or not at all: `csv`
// writes the text to a device (false when a write failed), `xlsx` a workbook.
void saveByExtension(const QString& path, const std::function<bool(QIODevice&)>& csv,
                     const XlsxWriting& xlsx);

// Saves the results in the form the file's extension names (.xlsx or .csv). The file is written
// beside the target under another name and takes its place only when complete, so a failure
// leaves the old file, or none, and never half of one. Fails with EInOutError in words the user
// understands.
void exportResults(const ShownResults& results, const QString& path);

}  // namespace results
