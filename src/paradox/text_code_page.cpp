#include "paradox/text_code_page.h"

#include <array>

namespace store::paradox {
namespace {

using platform::CodePage;

constexpr std::array kCandidates = {CodePage::Cp1251, CodePage::Cp866, CodePage::Cp1252};

bool isAsciiLetter(uchar byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// Bytes that end a word: ASCII other than letters.
bool endsWord(uchar byte) { return byte < 0x80 && !isAsciiLetter(byte); }

bool isRussianLetter(char16_t c) {
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

bool isWesternLetter(QChar c) { return c.isLetter() && c.script() == QChar::Script_Latin; }

// Marks that texts of every language use: dashes, quotes, the numero and degree signs and the
// like. Everything else in the upper half that is no letter of the page's language (frames,
// shades, currency and legal signs, undefined bytes) speaks against the page.
bool isCommonMark(QChar c) {
    return c.category() == QChar::Punctuation_Dash ||
           c.category() == QChar::Punctuation_InitialQuote ||
           c.category() == QChar::Punctuation_FinalQuote ||
           c.category() == QChar::Punctuation_Other || c.isSpace() || c == QChar(0x2116) ||
           c == QChar(0x00B0);
}

// What a byte beyond ASCII in a word says for the page: a letter of the page's language counts
// for it where the word is of that script (a Russian word has no Latin letters, a Western word
// has), a mark counts for nothing, anything else against it.
int byteScore(CodePage page, uchar byte, bool wordHasLatin) {
    const QChar c = platform::decodeByte(page, byte);
    const bool western = page == CodePage::Cp1252;
    if (western ? isWesternLetter(c) : isRussianLetter(c.unicode()))
        return wordHasLatin == western ? 1 : 0;
    return isCommonMark(c) ? 0 : -1;
}

struct Tally {
    std::array<qint64, kCandidates.size()> scores{};
    bool anyUpperByte = false;
};

void scoreWord(QByteArrayView word, Tally& tally) {
    bool hasLatin = false;
    bool hasUpper = false;
    for (const char byte : word) {
        hasLatin = hasLatin || isAsciiLetter(uchar(byte));
        hasUpper = hasUpper || uchar(byte) >= 0x80;
    }
    if (!hasUpper) return;
    tally.anyUpperByte = true;
    for (const char byte : word) {
        if (uchar(byte) < 0x80) continue;
        for (size_t i = 0; i < kCandidates.size(); ++i)
            tally.scores[i] += byteScore(kCandidates[i], uchar(byte), hasLatin);
    }
}

void scoreText(QByteArrayView text, Tally& tally) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !endsWord(uchar(text[i]))) continue;
        if (i > start) scoreWord(text.sliced(start, i - start), tally);
        start = i + 1;
    }
}

}  // namespace

std::optional<CodePage> codePageNumbered(int number) {
    for (const CodePage page : kCandidates)
        if (numberOf(page) == number) return page;
    return std::nullopt;
}

int numberOf(CodePage page) {
    switch (page) {
        case CodePage::Cp1251:
            return 1251;
        case CodePage::Cp866:
            return 866;
        case CodePage::Cp1252:
            break;
    }
    return 1252;
}

std::optional<CodePage> codePageOfTexts(const std::vector<QByteArrayView>& texts,
                                        std::optional<CodePage> preferred) {
    Tally tally;
    for (const QByteArrayView text : texts) scoreText(text, tally);
    if (!tally.anyUpperByte) return std::nullopt;
    size_t best = 0;
    for (size_t i = 1; i < kCandidates.size(); ++i)
        if (tally.scores[i] > tally.scores[best]) best = i;
    for (size_t i = 0; i < kCandidates.size(); ++i)
        if (kCandidates[i] == preferred && tally.scores[i] == tally.scores[best]) return preferred;
    return kCandidates[best];
}

}  // namespace store::paradox
