/*
 * Turns RTF bytes into the text and formatting of a QTextDocument in one pass. Braces save and
 * restore the formatting state, control words are looked up in a table and change it, and bytes of
 * text go, by the current destination, to the document, the font table, the colour table or
 * nowhere. Text gathers in a run while its formatting stays the same, and is inserted when the
 * formatting changes or a paragraph or the input ends. Fonts and colours are looked up at that
 * moment, so their tables have to come before the text that uses them.
 */
#include "platform_core/rtf_reader.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform_core/codepages.h"
#include "platform_core/rtf_units.h"

namespace platform {
namespace {

// Clamps that keep absurd parameters from reaching the layout.
constexpr int kMaxIndentTwips = 31680;
// In half-points: the limits are 1 point and 1638 points.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
// The size that \fs without a number stands for: 12 points.
constexpr int kDefaultHalfPoints = 24;

// Where the text of the current group goes. Skip drops text and control words alike, though braces
// and \bin are still followed.
enum class Destination : quint8 { Text, FontTable, ColorTable, Skip };
enum class Alignment : quint8 { Left, Center, Right, Justify };
enum class Script : quint8 { Normal, Super, Sub };

// Font and colours stay numbers here and are resolved in charFormat(). Comparing two of these
// states decides whether the current run can go on.
struct CharacterState {
    int font = -1;       // -1: the document's default font
    int halfPoints = 0;  // 0: the size of the control
    int foreground = 0;  // colour table indexes; 0: the control's own colour
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    Script script = Script::Normal;
    bool operator==(const CharacterState&) const = default;
};

struct ParagraphState {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;  // twips
    int rightIndent = 0;
    int firstIndent = 0;
    bool operator==(const ParagraphState&) const = default;
};

// What an opening brace saves and its closing brace brings back. Whatever has to outlive its
// group, such as the fonts, the colours and the document's code page, is kept in Reader itself.
struct GroupState {
    Destination destination = Destination::Text;
    int unicodeSkip = 1;  // \ucN: fallback characters that follow each \uN
    CharacterState character;
    ParagraphState paragraph;
    bool operator==(const GroupState&) const = default;
};

// States saved by open groups, equal neighbours counted once, so that deep nesting of groups
// that change nothing costs no memory.
struct SavedStates {
    GroupState state;
    // How many open groups in a row saved this same state; at least 1 for an entry in the list.
    int count;
};

struct FontEntry {
    std::optional<CodePage> codePage;
    QString family;
};

// Control words reduced to their effect here, so several spellings can share one value.
enum class Word : quint8 {
    AnsiCodePage,
    DefaultFont,
    FontTable,
    ColorTable,
    SkipDestination,
    Font,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    Paragraph,
    Character,
    Unicode,
    UnicodeSkip,
    Binary,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    FontSize,
    Foreground,
    Background,
    Super,
    Sub,
    NoSuperSub,
    Plain,
    ParagraphDefault,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
};

struct WordInfo {
    Word word;
    char16_t character = 0;  // for Word::Character
};

using WordTable = std::unordered_map<std::string_view, WordInfo>;

// The table keeps views of the names, not copies, so they must outlive it, as string literals do.
// A name that is already in the table keeps its first entry.
void addAll(WordTable& table, std::initializer_list<std::string_view> names, WordInfo info) {
    for (std::string_view name : names) table.emplace(name, info);
}

// Destinations whose content is not text of the document. Starred ones are skipped anyway.
constexpr std::string_view kSkippedDestinations[] = {
    "stylesheet", "info",         "pict",
    "object",     "objdata",      "header",
    "headerl",    "headerr",      "headerf",
    "footer",     "footerl",      "footerr",
    "footerf",    "footnote",     "fldinst",
    "nonshppict", "shp",          "shpinst",
    "shprslt",    "do",           "revtbl",
    "filetbl",    "listtable",    "listoverridetable",
    "rsidtbl",    "xe",           "tc",
    "txe",        "rxe",          "annotation",
    "atnid",      "atnauthor",    "pn",
    "pnseclvl",   "pntxta",       "pntxtb",
    "xmlnstbl",   "themedata",    "colorschememapping",
    "datastore",  "latentstyles", "generator",
    "fontemb",    "fontfile",     "falt",
    "panose",     "keycode",      "private",
    "docvar",     "ftnsep",       "ftnsepc",
    "ftncn",      "aftnsep",      "aftnsepc",
    "aftncn",     "background",   "pgdsctbl",
    "userprops",  "template",     "bkmkstart",
    "bkmkend"};

// A word missing from this table is ignored, but the text of its group is still read as text. A
// destination whose content must not show therefore has to be listed in kSkippedDestinations,
// unless files always star it.
WordTable makeWordTable() {
    WordTable table = {
        {"ansicpg", {Word::AnsiCodePage}},
        {"deff", {Word::DefaultFont}},
        {"fonttbl", {Word::FontTable}},
        {"colortbl", {Word::ColorTable}},
        {"f", {Word::Font}},
        {"fcharset", {Word::FontCharset}},
        {"cpg", {Word::FontCodePage}},
        {"red", {Word::Red}},
        {"green", {Word::Green}},
        {"blue", {Word::Blue}},
        {"u", {Word::Unicode}},
        {"uc", {Word::UnicodeSkip}},
        {"bin", {Word::Binary}},
        {"b", {Word::Bold}},
        {"i", {Word::Italic}},
        {"ulnone", {Word::UnderlineNone}},
        {"fs", {Word::FontSize}},
        {"cf", {Word::Foreground}},
        {"super", {Word::Super}},
        {"sub", {Word::Sub}},
        {"nosupersub", {Word::NoSuperSub}},
        {"plain", {Word::Plain}},
        {"pard", {Word::ParagraphDefault}},
        {"ql", {Word::AlignLeft}},
        {"qc", {Word::AlignCenter}},
        {"qr", {Word::AlignRight}},
        {"fi", {Word::FirstIndent}},
    };
    addAll(table, {"par", "sect", "page", "row", "nestrow"}, {Word::Paragraph});
    // A line separator breaks the line inside the paragraph, without starting a new block.
    addAll(table, {"line"}, {Word::Character, QChar::LineSeparator});
    // Tables are flattened: "a\cell b\cell\row" becomes one paragraph holding a, tab, b, tab.
    addAll(table, {"tab", "cell", "nestcell"}, {Word::Character, u'\t'});
    const std::pair<std::string_view, char16_t> characters[] = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005},   {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
        {"zwbo", 0x200B}};
    for (const auto& [name, character] : characters)
        table.emplace(name, WordInfo{Word::Character, character});
    addAll(table, {"strike", "striked"}, {Word::Strike});
    addAll(table,
           {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
            "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
            "ulwave"},
           {Word::Underline});
    addAll(table, {"cb", "highlight", "chcbpat"}, {Word::Background});
    addAll(table, {"qj", "qd"}, {Word::AlignJustify});
    addAll(table, {"li", "lin"}, {Word::LeftIndent});
    addAll(table, {"ri", "rin"}, {Word::RightIndent});
    for (std::string_view name : kSkippedDestinations)
        table.emplace(name, WordInfo{Word::SkipDestination});
    return table;
}

// Built at first use and shared by every reader; the language lets only one thread build it, and
// nothing changes it afterwards.
const WordTable& wordTable() {
    static const WordTable table = makeWordTable();
    return table;
}

std::optional<CodePage> codePageOfCharset(std::optional<int> charset) {
    // A missing number becomes -1 and so falls to the default, instead of passing for charset 0.
    switch (charset.value_or(-1)) {
        case 0:  // ANSI
        case 2:  // symbol fonts: their bullets read best as Latin-1
            return CodePage::Cp1252;
        case 204:
            return CodePage::Cp1251;
        default:  // including 1, "the default": the document's code page decides
            return std::nullopt;
    }
}

// Any other number gives nothing: for the document that comes to mean cp1252, while a font entry
// keeps the page it already had.
std::optional<CodePage> numberedCodePage(std::optional<int> number) {
    switch (number.value_or(0)) {
        case 1251:
            return CodePage::Cp1251;
        case 1252:
            return CodePage::Cp1252;
        default:
            return std::nullopt;
    }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// \b and \b1 switch on, \b0 switches off.
bool isOn(std::optional<int> parameter) { return parameter.value_or(1) != 0; }

int indent(std::optional<int> twips) {
    return std::clamp(twips.value_or(0), -kMaxIndentTwips, kMaxIndentTwips);
}

// Characters that the document would take as structure of its own (block and frame marks,
// objects) or that have no place in text.
bool isUnwanted(char16_t code) {
    // The tab passes, and so does the line separator that \line inserts. Surrogate halves pass
    // too; appendCodeUnit() deals with them.
    return (code < 0x20 && code != u'\t') || code == QChar::ParagraphSeparator || code == 0xFDD0 ||
           code == 0xFDD1 || code == QChar::ObjectReplacementCharacter;
}

class Reader {
  public:
    // The input is only viewed, so it must outlive the reader. The cursor starts at the beginning
    // of the document, which readRtf() has emptied.
    Reader(QByteArrayView input, QTextDocument& document) : in_(input), cursor_(&document) {}

    // One edit block around the whole read: outside one, every run inserted would lay out its
    // growing paragraph again, which makes a long paragraph of many runs take quadratic time.
    void read() {
        cursor_.beginEditBlock();
        while (pos_ < in_.size() && !finished_) step();
        // Input that breaks off before the outer brace closes still gets its last run and
        // paragraph format.
        if (!finished_) finish();
        cursor_.endEditBlock();
    }

  private:
    void step() {
        const char c = in_[pos_++];
        if (depth_ == 0 && c != '{') return;  // nothing counts before the outer group
        switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlSequence();
                break;
            // Line ends only wrap the file: they are neither text nor counted as fallback
            // characters.
            case '\r':
            case '\n':
                break;
            default:
                if (!consumeFallback()) textByte(uchar(c), false);
        }
    }

    void openGroup() {
        pendingFallback_ = 0;
        ++depth_;
        // The new group inherits state_ unchanged. Three braces in a row with nothing between them
        // make one entry with count 3, not three entries.
        if (!saved_.empty() && saved_.back().state == state_)
            ++saved_.back().count;
        else
            saved_.push_back({state_, 1});
    }

    void closeGroup() {
        pendingFallback_ = 0;
        // The last name may lack its semicolon. It has to be stored before the state below stops
        // saying font table.
        if (state_.destination == Destination::FontTable) finishFontName();
        // The state is not restored here: finish() formats the last paragraph by the state in
        // force inside the outer group, whereas the saved one holds only the defaults.
        if (depth_ == 1) return finish();  // the document ends with its outer group
        --depth_;
        // The counts in saved_ add up to the number of open groups, so an entry is always there
        // for this brace.
        state_ = saved_.back().state;
        if (--saved_.back().count == 0) saved_.pop_back();
    }

    // Reads what follows a backslash: a non-letter is a symbol by itself, a row of letters is a
    // word with an optional number. In "\fs28 x" the name is fs, the parameter 28, the blank is
    // swallowed and the text goes on at x.
    void controlSequence() {
        if (pos_ >= in_.size()) return;
        const char first = in_[pos_];
        if (!isLetter(first)) {
            ++pos_;
            return controlSymbol(first);
        }
        const qsizetype start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;
        const std::string_view name(in_.data() + start, std::size_t(pos_ - start));
        const std::optional<int> parameter = readParameter();
        // One blank ends the word and belongs to it; a second one is text. It must be gone before
        // \bin counts its bytes.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        controlWord(name, parameter);
    }

    std::optional<int> readParameter() {
        // A minus is taken only when a digit follows it; otherwise it stays in the input and is
        // read as text.
        const bool negative = pos_ + 1 < in_.size() && in_[pos_] == '-' && isDigit(in_[pos_ + 1]);
        if (negative) ++pos_;
        if (pos_ >= in_.size() || !isDigit(in_[pos_])) return std::nullopt;
        qint64 value = 0;
        // Stopping at INT_MAX on every digit keeps a number of any length from overflowing, and
        // its negative still fits an int.
        for (; pos_ < in_.size() && isDigit(in_[pos_]); ++pos_)
            value = std::min<qint64>(value * 10 + (in_[pos_] - '0'), INT_MAX);
        return int(negative ? -value : value);
    }

    void controlSymbol(char symbol) {
        if (symbol == '\'') {
            const std::optional<uchar> byte = readHexByte();
            // The digits were read before this test on purpose: a byte dropped as fallback must
            // take them along, or they would appear as text.
            if (!consumeFallback() && byte) textByte(*byte, true);
            return;
        }
        if (consumeFallback()) return;
        switch (symbol) {
            case '*':
                // Holds until the closing brace restores the destination of the group around it.
                state_.destination = Destination::Skip;
                break;
            case '\\':
            case '{':
            case '}':
                textByte(uchar(symbol), true);
                break;
            case '~':
                appendChar(QChar::Nbsp);
                break;
            case '-':
                appendChar(QChar::SoftHyphen);
                break;
            case '_':
                appendChar(u'\u2011');
                break;
            case '\r':
            case '\n':
                // A backslash before a line end means the same as \par. Of a CR LF only the CR is
                // taken here, and step() passes over the LF.
                if (state_.destination == Destination::Text) endParagraph();
                break;
        }
    }

    std::optional<uchar> readHexByte() {
        int value = 0;
        int digits = 0;
        // Stops at the first character that is no hex digit: \'cf gives 12 * 16 + 15 = 207, while
        // \'4g gives 4 and leaves the g as text.
        for (; digits < 2 && pos_ < in_.size() && hexValue(in_[pos_]) >= 0; ++digits, ++pos_)
            value = value * 16 + hexValue(in_[pos_]);
        if (digits == 0) return std::nullopt;
        return uchar(value);
    }

    void controlWord(std::string_view name, std::optional<int> parameter) {
        const auto found = wordTable().find(name);
        // Comes before the tests for fallback and destination, because the raw bytes may contain
        // braces and backslashes that must not be parsed even in a skipped group.
        if (found != wordTable().end() && found->second.word == Word::Binary) skipBinary(parameter);
        // A whole control word counts as one fallback character, known or not.
        if (consumeFallback() || found == wordTable().end()) return;
        applyWord(found->second, parameter);
    }

    // Binary data is skipped by its count, wherever it stands.
    void skipBinary(std::optional<int> count) {
        // A negative or missing count skips nothing, and one that is too large stops at the end of
        // the input.
        pos_ += std::min<qsizetype>(std::max(0, count.value_or(0)), in_.size() - pos_);
    }

    // A \uN is followed by \ucN fallback characters for readers without Unicode: skip them.
    bool consumeFallback() {
        if (pendingFallback_ == 0) return false;
        --pendingFallback_;
        return true;
    }

    void applyWord(const WordInfo& info, std::optional<int> parameter) {
        if (state_.destination == Destination::Skip) return;
        // These words act alike in every destination that is not skipped. The others depend on it:
        // \f selects a font in text but begins an entry in the font table.
        switch (info.word) {
            case Word::FontTable:
                state_.destination = Destination::FontTable;
                return;
            case Word::ColorTable:
                state_.destination = Destination::ColorTable;
                return;
            case Word::SkipDestination:
                state_.destination = Destination::Skip;
                return;
            case Word::AnsiCodePage:
                ansiCodePage_ = numberedCodePage(parameter);
                return;
            case Word::DefaultFont:
                defaultFont_ = parameter.value_or(0);
                return;
            case Word::Unicode:
                return appendUnicode(parameter);
            case Word::UnicodeSkip:
                state_.unicodeSkip = std::max(0, parameter.value_or(1));
                return;
            default:
                break;
        }
        switch (state_.destination) {
            case Destination::FontTable:
                return applyInFontTable(info.word, parameter);
            case Destination::ColorTable:
                return applyInColorTable(info.word, parameter);
            case Destination::Text:
                if (!applyToCharacters(info.word, parameter)) applyInText(info, parameter);
                return;
            case Destination::Skip:
                return;
        }
    }

    void applyInFontTable(Word word, std::optional<int> parameter) {
        switch (word) {
            case Word::Font:
                // Entries need not have groups of their own, so a new number also ends the name
                // before it.
                finishFontName();
                fontNumber_ = parameter.value_or(0);
                // A number defined again starts from an empty entry and loses its earlier family
                // and code page.
                fonts_[fontNumber_] = {};
                break;
            case Word::FontCharset:
                // A charset without a page of its own leaves the entry as it is. When both
                // \fcharset and \cpg name a known page, the later one holds.
                if (const auto page = codePageOfCharset(parameter))
                    fonts_[fontNumber_].codePage = page;
                break;
            case Word::FontCodePage:
                if (const auto page = numberedCodePage(parameter))
                    fonts_[fontNumber_].codePage = page;
                break;
            default:
                break;
        }
    }

    void applyInColorTable(Word word, std::optional<int> parameter) {
        const int value = std::clamp(parameter.value_or(0), 0, 255);
        switch (word) {
            case Word::Red:
                color_.setRed(value);
                break;
            case Word::Green:
                color_.setGreen(value);
                break;
            case Word::Blue:
                color_.setBlue(value);
                break;
            default:
                return;
        }
        // Tells black given as \red0\green0\blue0 from an entry with no components, which stands
        // for the default colour.
        colorGiven_ = true;
    }

    // Character formatting; false for any other word.
    bool applyToCharacters(Word word, std::optional<int> parameter) {
        CharacterState& character = state_.character;
        switch (word) {
            case Word::Font:
                character.font = parameter.value_or(0);
                break;
            case Word::Bold:
                character.bold = isOn(parameter);
                break;
            case Word::Italic:
                character.italic = isOn(parameter);
                break;
            case Word::Underline:
                character.underline = isOn(parameter);
                break;
            case Word::UnderlineNone:
                character.underline = false;
                break;
            case Word::Strike:
                character.strike = isOn(parameter);
                break;
            case Word::FontSize:
                // \fs0 becomes 2 half-points, because 0 in the state means that no size was given.
                character.halfPoints = std::clamp(parameter.value_or(kDefaultHalfPoints),
                                                  kMinHalfPoints, kMaxHalfPoints);
                break;
            case Word::Foreground:
                character.foreground = parameter.value_or(0);
                break;
            case Word::Background:
                character.background = parameter.value_or(0);
                break;
            case Word::Super:
                character.script = Script::Super;
                break;
            case Word::Sub:
                character.script = Script::Sub;
                break;
            case Word::NoSuperSub:
                character.script = Script::Normal;
                break;
            case Word::Plain:
                // Resets the character formatting alone; the paragraph keeps its own until \pard.
                character = {};
                break;
            default:
                return false;
        }
        return true;
    }

    void applyInText(const WordInfo& info, std::optional<int> parameter) {
        ParagraphState& paragraph = state_.paragraph;
        switch (info.word) {
            case Word::Paragraph:
                return endParagraph();
            case Word::Character:
                return appendChar(info.character);
            case Word::ParagraphDefault:
                paragraph = {};
                return;
            case Word::AlignLeft:
                paragraph.alignment = Alignment::Left;
                return;
            case Word::AlignCenter:
                paragraph.alignment = Alignment::Center;
                return;
            case Word::AlignRight:
                paragraph.alignment = Alignment::Right;
                return;
            case Word::AlignJustify:
                paragraph.alignment = Alignment::Justify;
                return;
            case Word::LeftIndent:
                paragraph.leftIndent = indent(parameter);
                return;
            case Word::RightIndent:
                paragraph.rightIndent = indent(parameter);
                return;
            case Word::FirstIndent:
                paragraph.firstIndent = indent(parameter);
                return;
            default:
                return;
        }
    }

    // \uN is a signed 16-bit code unit; pairs of them make the characters beyond the BMP.
    void appendUnicode(std::optional<int> parameter) {
        // Without a number there is no character, and so no fallback to skip either.
        if (!parameter) return;
        const int value = *parameter;
        const bool valid = value >= -32768 && value <= 65535;
        appendChar(QChar(valid ? char16_t(value < 0 ? value + 65536 : value) : char16_t(0xFFFD)));
        // Set even when the character itself was dropped, since its fallback is in the input all
        // the same.
        pendingFallback_ = state_.unicodeSkip;
    }

    // A byte of text, `escaped` when it came as \'xx or \\, \{, \}.
    void textByte(uchar byte, bool escaped) {
        switch (state_.destination) {
            case Destination::Text:
                return appendChar(decodeByte(currentCodePage(), byte));
            case Destination::FontTable:
                // An escaped semicolon is part of the name. The bytes are gathered undecoded, and
                // finishFontName() decodes them together.
                if (!escaped && byte == ';')
                    finishFontName();
                else
                    fontName_ += char(byte);
                return;
            case Destination::ColorTable:
                // Only the semicolon matters here, as it closes an entry; other text in the colour
                // table is ignored.
                if (!escaped && byte == ';') finishColor();
                return;
            case Destination::Skip:
                return;
        }
    }

    // The page of the current font comes first, then the document's, then cp1252. Byte 0xCF is П
    // under a font with \fcharset204 and Ï under one that falls back to cp1252.
    CodePage currentCodePage() const {
        const auto font = fonts_.find(currentFont());
        if (font != fonts_.end() && font->second.codePage) return *font->second.codePage;
        return documentCodePage();
    }

    CodePage documentCodePage() const { return ansiCodePage_.value_or(CodePage::Cp1252); }

    int currentFont() const {
        return state_.character.font >= 0 ? state_.character.font : defaultFont_;
    }

    void finishFontName() {
        // Called at a semicolon, at a new \f and at a closing brace. In "Arial;}" the brace finds
        // nothing gathered, and returning here keeps it from replacing Arial with an empty name.
        if (fontName_.isEmpty()) return;
        FontEntry& font = fonts_[fontNumber_];
        font.family = decodeBytes(font.codePage.value_or(documentCodePage()), fontName_).trimmed();
        fontName_.clear();
    }

    void finishColor() {
        // "{\colortbl;\red255;}" gives two entries: the first empty, so the default colour, the
        // second (255, 0, 0), since components not given stay 0. \cf1 then means red.
        colors_.push_back(colorGiven_ ? std::optional(color_) : std::nullopt);
        color_ = QColor(0, 0, 0);
        colorGiven_ = false;
    }

    void appendChar(QChar character) {
        if (state_.destination != Destination::Text || isUnwanted(character.unicode())) return;
        startPendingParagraph();
        if (state_.character != runState_) {
            // The gathered text has to go out under the old runState_, so the flush comes before
            // the new state is taken over.
            flushRun();
            runState_ = state_.character;
        }
        appendCodeUnit(character.unicode());
    }

    // Keeps surrogate pairs together and replaces a half without its partner.
    void appendCodeUnit(char16_t unit) {
        if (QChar::isLowSurrogate(unit) && highSurrogate_) {
            run_ += QChar(highSurrogate_);
            run_ += QChar(unit);
            highSurrogate_ = 0;
            return;
        }
        dropLoneHighSurrogate();
        if (QChar::isHighSurrogate(unit))
            highSurrogate_ = unit;
        else
            run_ += QChar(QChar::isLowSurrogate(unit) ? char16_t(0xFFFD) : unit);
    }

    void dropLoneHighSurrogate() {
        if (!highSurrogate_) return;
        run_ += QChar(0xFFFD);
        highSurrogate_ = 0;
    }

    void flushRun() {
        // A high half still waiting cannot be completed across the end of a run, so it becomes
        // U+FFFD, even if its partner follows in other formatting.
        dropLoneHighSurrogate();
        if (run_.isEmpty()) return;
        cursor_.insertText(run_, charFormat(runState_));
        run_.clear();
    }

    // A paragraph mark ends its paragraph with the paragraph formatting in force; the next
    // paragraph begins only when something follows, so the customary \par before the final
    // brace adds no empty paragraph.
    void endParagraph() {
        // This is what makes an empty paragraph: in "a\par\par b" the second \par opens the block
        // the first one left waiting, ends it empty, and b opens a third.
        startPendingParagraph();
        flushRun();
        // The state at the mark counts, not the one at the text: in "{\qc Title}\par" the brace
        // has already undone the centring, so Title takes the alignment from outside the group.
        cursor_.setBlockFormat(blockFormat(state_.paragraph));
        paragraphPending_ = true;
    }

    void startPendingParagraph() {
        if (!paragraphPending_) return;
        cursor_.insertBlock();
        paragraphPending_ = false;
    }

    void finish() {
        finished_ = true;
        flushRun();
        // With a paragraph still pending, the cursor stands in a block that endParagraph() has
        // already formatted, and words after that \par must not change it.
        if (!paragraphPending_) cursor_.setBlockFormat(blockFormat(state_.paragraph));
    }

    QTextCharFormat charFormat(const CharacterState& character) const {
        QTextCharFormat format;
        const auto font = fonts_.find(character.font >= 0 ? character.font : defaultFont_);
        if (font != fonts_.end() && !font->second.family.isEmpty())
            format.setFontFamilies({font->second.family});
        // The state holds half-points, so \fs25 gives 12.5 points. A size of 0 sets nothing and
        // leaves the control's own.
        if (character.halfPoints > 0) format.setFontPointSize(character.halfPoints / 2.0);
        if (character.bold) format.setFontWeight(QFont::Bold);
        if (character.italic) format.setFontItalic(true);
        if (character.underline) format.setFontUnderline(true);
        if (character.strike) format.setFontStrikeOut(true);
        if (character.script == Script::Super)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (character.script == Script::Sub)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (const auto color = colorAt(character.foreground)) format.setForeground(*color);
        if (const auto color = colorAt(character.background)) format.setBackground(*color);
        return format;
    }

    // Entry 0 of the colour table, and any entry left empty, is the default colour.
    std::optional<QColor> colorAt(int index) const {
        // Numbers past the end of the table, or negative ones, also mean the default colour.
        if (index <= 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
        return colors_[std::size_t(index)];
    }

    static QTextBlockFormat blockFormat(const ParagraphState& paragraph) {
        QTextBlockFormat format;
        switch (paragraph.alignment) {
            case Alignment::Left:
                break;
            case Alignment::Center:
                format.setAlignment(Qt::AlignHCenter);
                break;
            case Alignment::Right:
                format.setAlignment(Qt::AlignRight);
                break;
            case Alignment::Justify:
                format.setAlignment(Qt::AlignJustify);
                break;
        }
        // The state keeps twips and Qt's margins are in pixels. An indent of 0 is left unset.
        if (paragraph.leftIndent) format.setLeftMargin(paragraph.leftIndent / kTwipsPerPixel);
        if (paragraph.rightIndent) format.setRightMargin(paragraph.rightIndent / kTwipsPerPixel);
        if (paragraph.firstIndent) format.setTextIndent(paragraph.firstIndent / kTwipsPerPixel);
        return format;
    }

    QByteArrayView in_;
    qsizetype pos_ = 0;
    bool finished_ = false;

    GroupState state_;
    std::vector<SavedStates> saved_;
    int depth_ = 0;
    int pendingFallback_ = 0;

    std::optional<CodePage> ansiCodePage_;
    int defaultFont_ = 0;
    std::map<int, FontEntry> fonts_;
    // The font table entry being filled; 0 until the first \f, so a table without numbers fills
    // entry 0.
    int fontNumber_ = 0;
    QByteArray fontName_;
    std::vector<std::optional<QColor>> colors_;
    QColor color_{0, 0, 0};
    bool colorGiven_ = false;

    QTextCursor cursor_;
    // Text not yet in the document, all of it in the formatting of runState_. It is empty whenever
    // paragraphPending_ is set.
    QString run_;
    CharacterState runState_;
    // The first half of a pair waiting for its second; 0 when there is none.
    char16_t highSurrogate_ = 0;
    bool paragraphPending_ = false;
};

}  // namespace

// The signature has to be at the very first byte. The version number after it is not looked at.
bool isRtf(QByteArrayView data) { return data.startsWith("{\\rtf"); }

void readRtf(QByteArrayView rtf, QTextDocument& document) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);  // loading is not an edit to undo
    document.clear();
    Reader(rtf, document).read();
    // Puts back the caller's setting instead of simply switching undo on, as the document may have
    // had it off.
    document.setUndoRedoEnabled(undo);
}

}  // namespace platform
