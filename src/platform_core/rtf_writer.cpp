/*
 * Turns a text document into RTF bytes in a single pass over its blocks. The body is written
 * first, because writing the runs is what fills the font and colour lists; the header with both
 * tables is built afterwards and put in front. A block becomes a paragraph that starts from reset
 * settings, and a text fragment becomes a braced group, so formatting set for one run cannot reach
 * the next.
 */
#include "platform_core/rtf_writer.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <optional>
#include <vector>

#include "platform_core/codepages.h"
#include "platform_core/rtf_units.h"

namespace platform {
namespace {

// A pixel is 1/96 inch and a point 1/72, so 16 px are 12 points.
constexpr double kPointsPerPixel = 0.75;
constexpr double kFallbackPoints = 12.0;

// The syntax characters have to be tested before the plain ASCII branch, which would let a bare
// brace through and upset the grouping.
void appendEscapedText(const QString& text, QByteArray& out) {
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == u'\\' || code == u'{' || code == u'}') {
            out += '\\';
            out += char(code);
        } else if (code == u'\t') {
            // The trailing space ends the control word and is not shown; without it a following
            // letter would be read as part of the word.
            out += "\\tab ";
        } else if (code == QChar::LineSeparator) {
            out += "\\line ";
        } else if (code < 0x20 || code == QChar::ObjectReplacementCharacter) {
            continue;  // no text of its own
        } else if (code < 0x80) {
            out += char(code);
        } else if (const auto byte = encodeChar(CodePage::Cp1251, character)) {
            // The byte goes out as two hex digits: "Ж" is 0xC6 in cp1251 and becomes \'c6.
            out += "\\'" + QByteArray::number(*byte, 16).rightJustified(2, '0');
        } else {
            out += "\\u" + QByteArray::number(qint16(code)) + '?';
        }
    }
}

// An explicit NoBrush counts as no colour, so the run gets no colour word and keeps the reader's
// default.
std::optional<QColor> brushColor(const QTextCharFormat& format, QTextFormat::Property property) {
    if (!format.hasProperty(property)) return std::nullopt;
    const QBrush brush = format.brushProperty(property);
    if (brush.style() == Qt::NoBrush) return std::nullopt;
    return brush.color();
}

// The flags are tested one by one because the value may carry vertical flags too; with no
// horizontal flag the result is left.
QByteArray alignmentWord(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter) return "\\qc";
    if (alignment & Qt::AlignRight) return "\\qr";
    if (alignment & Qt::AlignJustify) return "\\qj";
    return "\\ql";
}

// Zero can be left out only because \pard, written just before, has reset the indents. 40 px give
// 600 twips; a negative first-line indent keeps its sign.
void appendTwips(QByteArray& out, const char* word, qreal pixels) {
    const int twips = qRound(pixels * kTwipsPerPixel);
    if (twips != 0) out += word + QByteArray::number(twips);
}

// Serves one call of write: the font and colour lists grow with the runs and are not reset.
class Writer {
  public:
    explicit Writer(const QTextDocument& document)
        : document_(document), defaultFont_(document.defaultFont()) {
        // The default font must be entry 0, since the header names it with \deff0.
        fonts_.push_back(defaultFont_.family());
    }

    QByteArray write() {
        QByteArray body;
        for (QTextBlock block = document_.begin(); block.isValid(); block = block.next())
            writeBlock(block, body);
        return "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1" + fontTable() + colorTable() + "\r\n" +
               body + "}";
    }

  private:
    // Every paragraph ends with \par, the last one too, as word processors write it.
    void writeBlock(const QTextBlock& block, QByteArray& out) {
        const QTextBlockFormat format = block.blockFormat();
        out += "\\pard" + alignmentWord(format.alignment());
        appendTwips(out, "\\li", format.leftMargin());
        appendTwips(out, "\\ri", format.rightMargin());
        appendTwips(out, "\\fi", format.textIndent());
        // An empty block has no fragments but still gets its \par, so blank lines survive.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().isValid())
                writeRun(fragment.fragment().text(), fragment.fragment().charFormat(), out);
        out += "\\par\r\n";
    }

    void writeRun(const QString& text, const QTextCharFormat& format, QByteArray& out) {
        out += "{\\f" + QByteArray::number(fontIndex(familyOf(format))) + "\\fs" +
               QByteArray::number(halfPoints(format));
        // RTF has just bold or not bold: DemiBold and heavier become \b, while Medium is written
        // as plain.
        if (format.fontWeight() >= QFont::DemiBold) out += "\\b";
        if (format.fontItalic()) out += "\\i";
        if (format.fontUnderline()) out += "\\ul";
        if (format.fontStrikeOut()) out += "\\strike";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript) out += "\\super";
        if (format.verticalAlignment() == QTextCharFormat::AlignSubScript) out += "\\sub";
        if (const auto color = brushColor(format, QTextFormat::ForegroundBrush))
            out += "\\cf" + QByteArray::number(colorIndex(*color));
        if (const auto color = brushColor(format, QTextFormat::BackgroundBrush))
            out += "\\highlight" + QByteArray::number(colorIndex(*color));
        // Ends the last control word. Without the space, text "5" after \fs24 would be read as
        // \fs245.
        out += ' ';
        appendEscapedText(text, out);
        out += '}';
    }

    QString familyOf(const QTextCharFormat& format) const {
        const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
        if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
        return defaultFont_.family();
    }

    // Sizes are tried from the run's own to the default font's, points before pixels; a size that
    // is not set comes back as zero or negative. The result is in half points, as \fs needs: 16 px
    // give 12 points and so 24, and 10.5 points give 21.
    int halfPoints(const QTextCharFormat& format) const {
        qreal points = format.fontPointSize();
        if (points <= 0 && format.hasProperty(QTextFormat::FontPixelSize))
            points = format.intProperty(QTextFormat::FontPixelSize) * kPointsPerPixel;
        if (points <= 0) points = defaultFont_.pointSizeF();
        if (points <= 0 && defaultFont_.pixelSize() > 0)
            points = defaultFont_.pixelSize() * kPointsPerPixel;
        if (points <= 0) points = kFallbackPoints;
        return qRound(points * 2);
    }

    // The position in the list is the number already written into the body, so entries may be
    // appended but never moved or removed.
    int fontIndex(const QString& family) {
        const qsizetype index = fonts_.indexOf(family);
        if (index >= 0) return int(index);
        fonts_.push_back(family);
        return int(fonts_.size() - 1);
    }

    // Entry 0 of the colour table stays empty: it is the default colour.
    int colorIndex(const QColor& color) {
        // rgb() drops transparency, so colours that differ only in alpha share an entry.
        const QRgb rgb = color.rgb();
        for (std::size_t i = 0; i < colors_.size(); ++i)
            if (colors_[i] == rgb) return int(i + 1);
        colors_.push_back(rgb);
        return int(colors_.size());
    }

    QByteArray fontTable() const {
        QByteArray table = "{\\fonttbl";
        for (qsizetype i = 0; i < fonts_.size(); ++i) {
            table += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 ";
            // A semicolon ends the name in the table, so it is taken out of a copy; the list keeps
            // the full name for fontIndex to find.
            appendEscapedText(QString(fonts_[i]).remove(u';'), table);
            table += ";}";
        }
        return table + "}";
    }

    QByteArray colorTable() const {
        if (colors_.empty()) return {};
        QByteArray table = "{\\colortbl ;";
        for (const QRgb rgb : colors_)
            table += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
                     QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) +
                     ";";
        return table + "}";
    }

    // Held by reference, so the document must outlive the writer.
    const QTextDocument& document_;
    const QFont defaultFont_;
    QStringList fonts_;
    std::vector<QRgb> colors_;
};

}  // namespace

QByteArray writeRtf(const QTextDocument& document) { return Writer(document).write(); }

}  // namespace platform
