#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

// The single-byte code pages that the program's files use: the two of Windows, and the Russian
// one of DOS that old tables were often written in. Qt has no codec for them without ICU, so the
// tables are ours.
namespace platform {

enum class CodePage { Cp1251, Cp1252, Cp866 };

// The character of one byte; U+FFFD for a byte that the code page leaves undefined.
QChar decodeByte(CodePage page, uchar byte);
QString decodeBytes(CodePage page, QByteArrayView bytes);
// The byte of a character, when the code page has it.
std::optional<uchar> encodeChar(CodePage page, QChar character);

}  // namespace platform
