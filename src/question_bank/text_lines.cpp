#include "question_bank/text_lines.h"

#include <QByteArray>
#include <cstring>

#include "platform_core/codepages.h"

namespace bank {
namespace {

constexpr char kControlZ = '\x1a';

// How long the UTF-8 sequence that starts at the position is, or 0 when it is not one.
qsizetype sequenceLength(QByteArrayView bytes, qsizetype at) {
    const uchar lead = uchar(bytes[at]);
    qsizetype length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    char32_t code = lead & (0x3F >> (length - 1));
    for (qsizetype i = 1; i < length; ++i) {
        const uchar next = uchar(bytes[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < least || code > 0x10FFFF || surrogate ? 0 : length;
}

// A file is UTF-8 when it holds more characters of several bytes than bytes that fit no
// sequence: a file of another code page of letters has hardly any of the first.
bool mostlyUtf8(QByteArrayView bytes) {
    qsizetype valid = 0;
    qsizetype invalid = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        if (uchar(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const qsizetype length = sequenceLength(bytes, at);
        if (length == 0) {
            ++invalid;
            ++at;
        } else {
            ++valid;
            at += length;
        }
    }
    return valid > invalid;
}

bool isBlank(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

QByteArrayView withoutClosingControlZ(QByteArrayView content) {
    qsizetype end = content.size();
    while (end > 0 && isBlank(content[end - 1])) --end;
    return end > 0 && content[end - 1] == kControlZ ? content.first(end - 1) : content;
}

}  // namespace

TextLines::TextLines(QByteArrayView content) : content_(withoutClosingControlZ(content)) {
    if (content_.startsWith("\xEF\xBB\xBF")) content_ = content_.sliced(3);
    allValid_ = content_.isValidUtf8();
    utf8_ = allValid_ || mostlyUtf8(content_);
}

// Where the line that starts at at_ ends: the next CR or LF, or the end of the file. The next
// of each is kept, so that a file of one kind of line end is not searched for the other again
// at every line.
qsizetype TextLines::lineEnd() {
    const auto find = [this](qsizetype& next, char character) {
        if (next >= at_ || next == content_.size()) return;
        const void* found = std::memchr(content_.data() + at_, character, content_.size() - at_);
        next = found ? static_cast<const char*>(found) - content_.data() : content_.size();
    };
    find(nextLf_, '\n');
    find(nextCr_, '\r');
    return std::min(nextLf_, nextCr_);
}

bool TextLines::next(TextLine& line) {
    if (at_ >= content_.size()) return false;
    const qsizetype end = lineEnd();
    const QByteArrayView bytes = content_.sliced(at_, end - at_);
    line.number = ++number_;
    if (utf8_) {
        line.text = QString::fromUtf8(bytes);
        line.damaged = !allValid_ && !bytes.isValidUtf8();
    } else {
        line.text = platform::decodeBytes(platform::CodePage::Cp1251, bytes);
        line.damaged = false;
    }
    at_ = end + 1;
    if (end + 1 < content_.size() && content_[end] == '\r' && content_[end + 1] == '\n') ++at_;
    return true;
}

QString damagedLineNote() {
    return QStringLiteral("байты не в кодировке UTF-8 заменены знаком «\uFFFD»");
}

}  // namespace bank
