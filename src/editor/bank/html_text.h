#pragma once

#include <QString>
#include <QStringView>

// Texts of question banks come as HTML or as plain text with line breaks; a test keeps each as
// one line of plain text.
namespace bank {

// The text of an HTML fragment: tags dropped (with the content of scripts and styles),
// character references decoded, white space run together.
QString plainTextOfHtml(QStringView html);
// Plain text as one line: every run of white space, line breaks included, becomes one blank.
QString oneLine(QStringView text);

}  // namespace bank
