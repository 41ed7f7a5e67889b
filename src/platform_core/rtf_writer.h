#pragma once

#include <QByteArray>

class QTextDocument;

namespace platform {

// The document as rich text in the Cyrillic code page: a font table and a colour table for
// what the text uses, paragraph alignment and indents, and per run the font, size, bold,
// italic, underline, strike-out, script and colours. Characters outside cp1251 are written as
// \uN with a "?" for readers without Unicode.
QByteArray writeRtf(const QTextDocument& document);

}  // namespace platform
