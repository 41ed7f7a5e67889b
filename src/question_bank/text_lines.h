#pragma once

#include <QByteArrayView>
#include <QString>

// The lines of a plain-text question file, decoded one at a time, so that a large file is
// never held as text whole.
namespace bank {

struct TextLine {
    int number = 0;  // counted from 1
    QString text;    // without its line end
    // The line held bytes that are not UTF-8 in a file that is; they read as U+FFFD.
    bool damaged = false;
};

// Any line end (LF, CR LF, CR). The file is UTF-8 (a byte order mark dropped), or, when it is
// not UTF-8 at all, in the Windows Cyrillic code page of older files of Russian teachers. A
// Ctrl-Z at the end, as old editors close a file, is no part of the text.
class TextLines {
  public:
    explicit TextLines(QByteArrayView content);

    // The next line; false at the end of the file.
    bool next(TextLine& line);

  private:
    qsizetype lineEnd();

    QByteArrayView content_;
    bool utf8_ = true;
    bool allValid_ = true;
    qsizetype at_ = 0;
    int number_ = 0;
    qsizetype nextLf_ = -1;
    qsizetype nextCr_ = -1;
};

// The damaged line's note.
QString damagedLineNote();

}  // namespace bank
