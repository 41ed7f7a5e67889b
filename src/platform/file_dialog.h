#pragma once

#include <QString>
#include <optional>

namespace platform {

// The file picked in the program's own open-file dialog, which speaks Russian whatever the
// system's language: captions, types, sizes and dates of the files, and names in the order of
// the Russian alphabet. The filter is in Qt's form; with a preview, the picture of the file
// under the cursor is shown beside the list.
std::optional<QString> pickFile(const QString& filter, bool preview);
// The name given in the same dialog for saving, starting from the suggested one; the filter
// entry chosen with it is handed back.
std::optional<QString> pickSaveFile(const QString& filter, const QString& suggested,
                                    QString& chosenFilter);

}  // namespace platform
