#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <optional>

// Fitting a text into a box of fixed size by its font: from the box's own font down, step by
// step, to the smallest size that still reads easily.
inline constexpr double kSmallestReadablePoints = 8.0;

// The largest font from `font` down to kSmallestReadablePoints at which the text, wrapped at
// word boundaries to the box's width, is no taller than the box; nothing when even the smallest
// is taller. `dpi` turns the font's pixels into points.
std::optional<QFont> fittingFont(const QString& text, const QFont& font, const QSize& box,
                                 double dpi);
// The font at kSmallestReadablePoints.
QFont smallestReadable(const QFont& font);
// The lines of the text that fit into the box at the font, wrapped at word boundaries, the last
// of them cut at its end with an ellipsis; at least one line.
QString cutToBox(const QString& text, const QFont& font, const QSize& box);
