#pragma once

#include <QString>
#include <QStringView>

// Texts of question banks come as HTML or as plain text with line breaks; a test keeps each as
// one line of plain text.
namespace bank {

// The text of an HTML fragment: tags dropped (with the content of scripts and styles),
// character references decoded, white space run together.
QString plainTextOfHtml(QStringView html);
// The text of a plain-text file: UTF-8 (a byte order mark dropped), or, when the bytes are
// not UTF-8, the Windows Cyrillic code page that older files of Russian teachers use.
QString textOfFile(const QByteArray& content);
// Plain text as one line: every run of white space, line breaks included, becomes one blank.
QString oneLine(QStringView text);

}  // namespace bank
