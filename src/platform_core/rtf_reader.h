#pragma once

#include <QByteArrayView>

class QTextDocument;

namespace platform {

// Whether the bytes are rich text: they start with "{\rtf", whatever the version.
bool isRtf(QByteArrayView data);

// Replaces the content of the document with the rich text in `rtf`. Broken input (unbalanced
// braces, a truncated file, absurd parameters) is read as far as it makes sense and never fails;
// groups are tracked without recursion, so any depth of nesting is safe.
void readRtf(QByteArrayView rtf, QTextDocument& document);

}  // namespace platform
