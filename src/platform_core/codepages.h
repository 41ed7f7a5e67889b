#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

// The two single-byte Windows code pages that the program's files use. Qt has no codec for
// cp1251 without ICU, so the tables are ours.
namespace platform {

enum class CodePage { Cp1251, Cp1252 };

// The character of one byte; U+FFFD for a byte that the code page leaves undefined.
QChar decodeByte(CodePage page, uchar byte);
QString decodeBytes(CodePage page, QByteArrayView bytes);
// The byte of a character, when the code page has it.
std::optional<uchar> encodeChar(CodePage page, QChar character);

}  // namespace platform
