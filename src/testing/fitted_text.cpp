#include "testing/fitted_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>
#include <limits>

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kStepPoints = 0.5;

// Shaping (kerning, joined marks) narrows or widens a line by less than this part of the sum
// of its characters' own advances.
constexpr double kShapingRoom = 1.1;

bool breaksLines(QChar character) {
    return character == u'\n' || character == u'\r' || character == u'\t' ||
           character == QChar::LineSeparator || character == QChar::ParagraphSeparator;
}

// A text without breaks that is narrower than the box stays on one line when wrapped. Most
// variants are short: the sum of their characters' advances tells it without shaping the text,
// and their shaped width without laying it out.
bool fitsOnOneLine(const QString& text, const QFont& font, const QSize& box) {
    const QFontMetricsF metrics(font);
    if (metrics.height() > box.height()) return false;
    qreal advances = 0;
    for (const QChar character : text) {
        if (breaksLines(character)) return false;
        if (character.isSurrogate()) return metrics.horizontalAdvance(text) <= box.width();
        advances += metrics.horizontalAdvance(character);
    }
    return advances * kShapingRoom <= box.width() || metrics.horizontalAdvance(text) <= box.width();
}

int wrappedHeight(const QString& text, const QFont& font, int width) {
    const QRect bounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
    return bounds.height();
}

QFont atPoints(QFont font, double points) {
    font.setPointSizeF(points);
    return font;
}

double pointsOf(const QFont& font, double dpi) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * kPointsPerInch / dpi;
}

}  // namespace

std::optional<QFont> fittingFont(const QString& text, const QFont& font, const QSize& box,
                                 double dpi) {
    if (fitsOnOneLine(text, font, box) || wrappedHeight(text, font, box.width()) <= box.height())
        return font;
    for (double points = pointsOf(font, dpi) - kStepPoints; points > kSmallestReadablePoints;
         points -= kStepPoints) {
        const QFont smaller = atPoints(font, points);
        if (wrappedHeight(text, smaller, box.width()) <= box.height()) return smaller;
    }
    const QFont smallest = smallestReadable(font);
    if (wrappedHeight(text, smallest, box.width()) <= box.height()) return smallest;
    return std::nullopt;
}

QFont smallestReadable(const QFont& font) { return atPoints(font, kSmallestReadablePoints); }

QString cutToBox(const QString& text, const QFont& font, const QSize& box) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    const int room = std::max(1, box.height() / metrics.lineSpacing());
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        if (int(lines.size()) + 1 == room) {
            // The last line that fits takes the rest of the text, cut where the box ends.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}
