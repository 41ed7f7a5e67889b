#pragma once

#include <QString>
#include <functional>

class QIODevice;

namespace results {

class ShownResults;

// The save dialog's filter: a workbook or a CSV text.
QString exportFileFilter();

// Saves a file in the form its extension names (.xlsx or .csv), whole or not at all: `csv`
// writes the text to a device (false when a write failed), `xlsx` a workbook at a path.
void saveByExtension(const QString& path, const std::function<bool(QIODevice&)>& csv,
                     const std::function<void(const QString&)>& xlsx);

// Saves the results in the form the file's extension names (.xlsx or .csv). The file is written
// beside the target under another name and takes its place only when complete, so a failure
// leaves the old file, or none, and never half of one. Fails with EInOutError in words the user
// understands.
void exportResults(const ShownResults& results, const QString& path);

}  // namespace results
