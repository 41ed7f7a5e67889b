#pragma once

#include <QString>

namespace results {

class ShownResults;

// The save dialog's filter: a workbook or a CSV text.
QString exportFileFilter();

// Saves the results in the form the file's extension names (.xlsx or .csv). The file is written
// beside the target under another name and takes its place only when complete, so a failure
// leaves the old file, or none, and never half of one. Fails with EInOutError in words the user
// understands.
void exportResults(const ShownResults& results, const QString& path);

}  // namespace results
