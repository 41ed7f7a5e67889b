#pragma once

#include <QString>
#include <QStringView>

// Texts of question banks come as HTML or as plain text with line breaks; a test keeps each as
// one line of plain text but for the line breaks the HTML writes as <br>.
namespace bank {

// The text of an HTML fragment: tags dropped (with the content of scripts and styles), a '<'
// that opens no tag kept, character references decoded, white space run together, <br> a
// line break.
QString plainTextOfHtml(QStringView html);
// Plain text as one line: every run of white space, line breaks included, becomes one blank.
QString oneLine(QStringView text);

}  // namespace bank
