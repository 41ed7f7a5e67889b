#include "platform_core/collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <optional>

namespace platform {
namespace {

// One for each thread: a collator keeps state of its own while it compares.
const QCollator& nameCollator() {
    static thread_local const QCollator collator = [] {
        QCollator made(QLocale(QLocale::Russian, QLocale::Russia));
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

constexpr char32_t kUnknown = 0xFFFFFFFF;

struct Utf16Reader {
    QStringView text;
    qsizetype at = 0;

    bool done() const { return at >= text.size(); }
    char32_t next() {
        const QChar c = text[at++];
        return c.isSurrogate() ? kUnknown : char32_t(c.unicode());
    }
};

// Sequences of up to three bytes (every character of the Basic Multilingual Plane); anything
// else reads as unknown and goes to the collator.
struct Utf8Reader {
    QByteArrayView text;
    qsizetype at = 0;

    bool done() const { return at >= text.size(); }
    char32_t next() {
        const auto byte = [this](qsizetype i) { return char32_t(quint8(text[i])); };
        const char32_t lead = byte(at);
        if (lead < 0x80) return ++at, lead;
        const qsizetype length = lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead >= 0xF0 || at + length > text.size())
            return at = text.size(), kUnknown;
        char32_t c = lead & (length == 2 ? 0x1F : 0x0F);
        for (qsizetype i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
        at += length;
        return c;
    }
};

// The order at the first level, when it is decided by characters of known weight; nothing when
// an unknown character comes first or the names differ only below it (Ё and Е).
template <class Reader>
std::optional<int> comparePrimary(Reader a, Reader b) {
    while (!a.done() && !b.done()) {
        const int wa = nameLetterWeight(a.next());
        const int wb = nameLetterWeight(b.next());
        if (wa < 0 || wb < 0) return std::nullopt;
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    const bool aIsShorter = a.done();
    Reader& rest = aIsShorter ? b : a;
    if (rest.done()) return std::nullopt;
    while (!rest.done())
        if (nameLetterWeight(rest.next()) < 0) return std::nullopt;
    return aIsShorter ? -1 : 1;  // the shorter name, a beginning of the longer one, comes first
}

}  // namespace

int nameLetterWeight(char32_t c) {
    if (c == U' ') return 1;
    if (c >= U'0' && c <= U'9') return 2 + int(c - U'0');
    if (c == U'ё' || c == U'Ё') c = U'е';
    if (c >= U'А' && c <= U'Я') c += U'а' - U'А';
    if (c >= U'а' && c <= U'я') return 20 + int(c - U'а');
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    if (c >= U'a' && c <= U'z') return 60 + int(c - U'a');
    return -1;
}

// Most names are told apart by their letters alone; the collator, a hundred times slower, is
// asked only about the rest. Both give the same order.
int compareNames(QStringView a, QStringView b) {
    if (a == b) return 0;
    if (const std::optional<int> order = comparePrimary(Utf16Reader{a}, Utf16Reader{b}))
        return *order;
    return nameCollator().compare(a, b);
}

int compareNames(QByteArrayView a, QByteArrayView b) {
    if (a == b) return 0;
    if (const std::optional<int> order = comparePrimary(Utf8Reader{a}, Utf8Reader{b}))
        return *order;
    return nameCollator().compare(QString::fromUtf8(a), QString::fromUtf8(b));
}

}  // namespace platform
