#pragma once

#include <QString>

class QTextDocument;

// Loading and saving the content of a rich edit control.
namespace platform {

// Replaces the document's content with the file: rich text when the file starts with "{\rtf",
// otherwise plain text (UTF-8 when it is valid UTF-8 or has a Unicode byte order mark, else
// cp1251). Throws EInOutError when the file cannot be read.
void loadRichText(QTextDocument& document, const QString& path);

// Writes the document to the file as rich text. Throws EInOutError when it cannot be written.
void saveRichText(const QTextDocument& document, const QString& path);

}  // namespace platform
