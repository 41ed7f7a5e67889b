/*
 * Converts between bytes of three single-byte code pages and UTF-16 units. Codes below 0x80 stand
 * for themselves in both directions; the upper half goes through a table of 128 entries for each
 * page, indexed by the byte minus 0x80. Encoding searches a sorted, reversed copy of the same
 * table, so both directions always agree.
 */
#include "platform_core/codepages.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {
namespace {

using UpperHalf = std::array<char16_t, 128>;
// Marks bytes to which a page assigns no character. They decode to this replacement character, and
// encodeChar refuses to turn it back into a byte.
constexpr char16_t kUndefined = 0xFFFD;

// The order is the mapping: entry 0x40 belongs to byte 0xC0 and holds U+0410. An entry added or
// dropped would shift all that follow.
constexpr UpperHalf kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,      // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,      // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,      // 90
    kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,      // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,      // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,      // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,      // B8
    // C0..FF: А..я in order.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F};

constexpr UpperHalf latin1WithWindowsC1() {
    constexpr std::array<char16_t, 32> c1 = {
        0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,
        0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
        kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,
        0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178};
    UpperHalf table{};
    // Only the first 32 entries, bytes 0x80 to 0x9F, differ from Latin-1. From 0xA0 on the code
    // equals the byte: i = 0x69 gives U+00E9 for byte 0xE9.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = i < c1.size() ? c1[i] : char16_t(0x80 + i);
    return table;
}

constexpr UpperHalf kCp1252 = latin1WithWindowsC1();

constexpr UpperHalf dosCyrillic() {
    // B0..DF: the frames and shades of the screen.
    constexpr std::array<char16_t, 48> frames = {
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563,
        0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
        0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
    constexpr std::array<char16_t, 16> last = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457,
                                               0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
                                               0x2116, 0x00A4, 0x25A0, 0x00A0};
    UpperHalf table{};
    // The letters form two runs with the frames between them. The four loops fill 0x30, 0x30, 0x10
    // and 0x10 entries, 0x80 in all, without gap or overlap; byte 0xE0, for instance, is entry
    // 0x60 and gives U+0440.
    for (std::size_t i = 0; i < 0x30; ++i) table[i] = char16_t(0x0410 + i);  // А..п
    for (std::size_t i = 0; i < frames.size(); ++i) table[0x30 + i] = frames[i];
    for (std::size_t i = 0; i < 0x10; ++i) table[0x60 + i] = char16_t(0x0440 + i);  // р..я
    for (std::size_t i = 0; i < last.size(); ++i) table[0x70 + i] = last[i];
    return table;
}

constexpr UpperHalf kCp866 = dosCyrillic();

const UpperHalf& upperHalf(CodePage page) {
    switch (page) {
        case CodePage::Cp1251:
            return kCp1251;
        case CodePage::Cp866:
            return kCp866;
        case CodePage::Cp1252:
            break;
    }
    return kCp1252;
}

// Characters of the upper half sorted by code, for encoding by binary search.
using ReverseTable = std::array<std::pair<char16_t, uchar>, 128>;

ReverseTable reverseOf(const UpperHalf& table) {
    ReverseTable reverse{};
    for (std::size_t i = 0; i < table.size(); ++i) reverse[i] = {table[i], uchar(0x80 + i)};
    // Pairs sort by character first and by byte second, the order that the search in encodeChar
    // relies on.
    std::sort(reverse.begin(), reverse.end());
    return reverse;
}

const ReverseTable& reverseTable(CodePage page) {
    // All three tables are built at the first call, whichever page is asked for, and kept from
    // then on; the language makes this initialisation happen once even with several threads.
    static const ReverseTable cp1251 = reverseOf(kCp1251);
    static const ReverseTable cp1252 = reverseOf(kCp1252);
    static const ReverseTable cp866 = reverseOf(kCp866);
    switch (page) {
        case CodePage::Cp1251:
            return cp1251;
        case CodePage::Cp866:
            return cp866;
        case CodePage::Cp1252:
            break;
    }
    return cp1252;
}

}  // namespace

QChar decodeByte(CodePage page, uchar byte) {
    return QChar(byte < 0x80 ? char16_t(byte) : upperHalf(page)[byte - 0x80]);
}

QString decodeBytes(CodePage page, QByteArrayView bytes) {
    // Each byte gives exactly one UTF-16 unit, so the length is known beforehand and the loop
    // writes every position, zero bytes included.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) text[i] = decodeByte(page, uchar(bytes[i]));
    return text;
}

std::optional<uchar> encodeChar(CodePage page, QChar character) {
    const char16_t code = character.unicode();
    if (code < 0x80) return uchar(code);
    // Needed because unassigned bytes are in the reverse table under this code: in Cp1251 the
    // search would otherwise answer 0x98.
    if (code == kUndefined) return std::nullopt;
    const ReverseTable& reverse = reverseTable(page);
    // Byte 0 sorts before any stored byte, as those start at 0x80, so the search lands on the
    // entry for the code if there is one. U+0410 in Cp1251 finds 0xC0; U+00E9 lands on a larger
    // code and is refused.
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), std::pair{code, uchar(0)});
    if (found == reverse.end() || found->first != code) return std::nullopt;
    return found->second;
}

}  // namespace platform
