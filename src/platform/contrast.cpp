#include "platform/contrast.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

namespace platform::look {
namespace {

constexpr QPalette::ColorGroup kShownGroups[] = {QPalette::Active, QPalette::Inactive};

// A button without a face of its own until it is pressed or hovered.
bool isFlatButton(const QWidget* control) {
    const auto* push = qobject_cast<const QPushButton*>(control);
    const auto* tool = qobject_cast<const QToolButton*>(control);
    return (push && push->isFlat()) || (tool && tool->autoRaise());
}

double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The colours of the hue of `colour`, a step of lightness at a time towards white or black;
// the first that `enough` accepts.
template <class Enough>
std::optional<QColor> shadeOfHue(const QColor& colour, bool lighter, Enough enough) {
    float hue = 0, saturation = 0, lightness = 0;
    colour.getHslF(&hue, &saturation, &lightness);
    constexpr float kStep = 1.0F / 255;
    for (float shade = lightness; shade >= 0 && shade <= 1; shade += lighter ? kStep : -kStep)
        if (const QColor candidate = QColor::fromHslF(hue, saturation, shade); enough(candidate))
            return candidate;
    const QColor end = lighter ? QColor(Qt::white) : QColor(Qt::black);
    if (enough(end)) return end;
    return std::nullopt;
}

// The colour itself when `enough` accepts it, else the nearest of its hue that it accepts,
// looked for first towards the one of white and black that stands out more from the
// background.
template <class Enough>
QColor nearestOfHue(const QColor& colour, const QColor& background, Enough enough) {
    if (enough(colour)) return colour;
    const bool lighter =
        contrastRatio(Qt::white, background) >= contrastRatio(Qt::black, background);
    if (const auto found = shadeOfHue(colour, lighter, enough)) return *found;
    return shadeOfHue(colour, !lighter, enough).value_or(lighter ? Qt::white : Qt::black);
}

QColor raisedText(const QColor& text, const QColor& background) {
    return nearestOfHue(text, background, [&background](const QColor& candidate) {
        return contrastRatio(candidate, background) >= kLeastTextContrast;
    });
}

// The selection colour, so that the focus frame drawn from it stands out from the surface.
QColor raisedHighlight(const QColor& highlight, const QColor& surface) {
    return nearestOfHue(highlight, surface, [&surface](const QColor& candidate) {
        QPalette palette;
        palette.setColor(QPalette::Highlight, candidate);
        return contrastRatio(focusMark(palette, QPalette::Active), surface) >= kLeastMarkContrast;
    });
}

// A colour the raising replaced in a palette, what it put in its place, and whether the
// colour came from the parent: a colour is raised again from the one it replaced when the
// background changes, not from its raised shade, and an inherited one follows its parent.
struct Replacement {
    QColor original;
    QColor raised;
    bool inherited = false;
};
using ColourKey = std::pair<QPalette::ColorGroup, QPalette::ColorRole>;
using Replacements = std::map<ColourKey, Replacement>;

// Where a control's colours come from: its parent's palette (the program's for a window) and
// what the raising replaced in its ancestors' palettes, nearest first.
struct Lineage {
    QPalette parent;
    std::vector<const Replacements*> ancestors;

    // The colour as the ancestors had it before any raising.
    QColor unraised(const ColourKey& key, const QColor& colour) const {
        for (const Replacements* above : ancestors)
            if (const auto found = above->find(key); found != above->end())
                return found->second.raised == colour ? found->second.original : colour;
        return colour;
    }
};

template <class Raise>
void raiseColour(QPalette& palette, const ColourKey& key, Replacements& replaced,
                 const Lineage& lineage, Raise raise) {
    const auto [group, role] = key;
    const QColor fromParent = lineage.parent.color(group, role);
    QColor natural = palette.color(group, role);
    bool inherited = natural == fromParent;
    if (const auto earlier = replaced.find(key); earlier != replaced.end()) {
        if (earlier->second.raised == natural) {
            inherited = earlier->second.inherited;
            natural = inherited ? fromParent : earlier->second.original;
        }
        replaced.erase(earlier);
    }
    if (inherited) natural = lineage.unraised(key, natural);
    const QColor raised = raise(natural);
    // Inherited colours stay known, so that they follow the parent when it changes.
    if (inherited || raised != natural) replaced[key] = {natural, raised, inherited};
    // A colour set is the control's own from then on: only what changes is set.
    if (raised != palette.color(group, role)) palette.setColor(group, role, raised);
}

// The palette with its focus frames and texts raised; nothing when it needs no change.
std::optional<QPalette> raisedPalette(QPalette palette, const std::vector<TextPair>& pairs,
                                      QPalette::ColorRole surface, Replacements& replaced,
                                      const Lineage& lineage) {
    const QPalette before = palette;
    for (QPalette::ColorGroup group : kShownGroups) {
        const QColor under = palette.color(group, surface);
        raiseColour(
            palette, {group, QPalette::Highlight}, replaced, lineage,
            [&under](const QColor& highlight) { return raisedHighlight(highlight, under); });
        for (const TextPair& pair : pairs) {
            const QColor background = palette.color(group, pair.background);
            raiseColour(palette, {group, pair.text}, replaced, lineage,
                        [&background](const QColor& text) { return raisedText(text, background); });
        }
    }
    if (palette == before) return std::nullopt;
    return palette;
}

// What the raising replaced, for each control it changed and in the program's palette.
std::unordered_map<const QObject*, Replacements> replacedColours;
Replacements replacedInProgram;

Lineage lineage(const QWidget* control) {
    const QWidget* parent = control->isWindow() ? nullptr : control->parentWidget();
    Lineage found{parent ? parent->palette() : QApplication::palette(), {}};
    for (; parent; parent = parent->isWindow() ? nullptr : parent->parentWidget())
        if (const auto raised = replacedColours.find(parent); raised != replacedColours.end())
            found.ancestors.push_back(&raised->second);
    found.ancestors.push_back(&replacedInProgram);
    return found;
}

void raise(QWidget* control) {
    if (!paintsFromPalette(control)) return;
    const bool known = replacedColours.contains(control);
    Replacements& replaced = replacedColours[control];
    if (!known)
        QObject::connect(control, &QObject::destroyed,
                         [](QObject* gone) { replacedColours.erase(gone); });
    if (const auto raised = raisedPalette(control->palette(), textPairs(control),
                                          focusSurface(control), replaced, lineage(control)))
        control->setPalette(*raised);
}

// Raises a control's palette and its children's, parents first, whenever it is set, and once
// more before the control is first shown: a control's colours come from its own settings and
// from its parents', and a colour the raising set on a child no longer follows the parent
// by itself.
class ContrastRaiser : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (raising_ || !watched->isWidgetType() ||
            (type != QEvent::PaletteChange && type != QEvent::Polish))
            return false;
        raising_ = true;
        auto* control = static_cast<QWidget*>(watched);
        raise(control);
        for (QWidget* child : control->findChildren<QWidget*>()) raise(child);
        raising_ = false;
        return false;
    }

  private:
    bool raising_ = false;
};

ContrastRaiser* raiser = nullptr;
std::optional<QPalette> standardPalette;

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double one = luminance(first) + 0.05, other = luminance(second) + 0.05;
    return std::max(one, other) / std::min(one, other);
}

void useHighContrast(bool high) {
    if (high == highContrast()) return;
    if (high) {
        standardPalette = QApplication::palette();
        QApplication::setPalette(raisedPalette(*standardPalette, textPairs(nullptr),
                                               QPalette::Window, replacedInProgram,
                                               {*standardPalette, {}})
                                     .value_or(*standardPalette));
        raiser = new ContrastRaiser(qApp);
        qApp->installEventFilter(raiser);
        for (QWidget* control : QApplication::allWidgets()) raise(control);
    } else {
        delete raiser;
        raiser = nullptr;
        replacedColours.clear();
        replacedInProgram.clear();
        QApplication::setPalette(*standardPalette);
        standardPalette.reset();
    }
}

bool highContrast() { return raiser != nullptr; }

QColor readable(const QColor& text, const QColor& background) {
    return highContrast() ? raisedText(text, background) : text;
}

bool paintsFromPalette(const QWidget* control) {
    for (const QWidget* step = control; step;
         step = step->isWindow() ? nullptr : step->parentWidget())
        if (!step->styleSheet().isEmpty()) return false;
    return true;
}

std::vector<TextPair> textPairs(const QWidget* control) {
    const bool flat = isFlatButton(control);
    // Scroll bars draw their arrows in the window's text colour on button faces.
    const bool scrollBar = qobject_cast<const QScrollBar*>(control);
    return {{QPalette::WindowText, scrollBar ? QPalette::Button : QPalette::Window},
            {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, flat ? QPalette::Window : QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::ToolTipText, QPalette::ToolTipBase}};
}

// The style frames focused controls in the selection colour a fifth darker, no lighter than
// a lightness of 160.
QColor focusMark(const QPalette& palette, QPalette::ColorGroup group) {
    QColor mark = palette.color(group, QPalette::Highlight).darker(125);
    if (mark.value() > 160) mark.setHsl(mark.hue(), mark.saturation(), 160);
    return mark;
}

QPalette::ColorRole focusSurface(const QWidget* control) {
    if (qobject_cast<const QAbstractScrollArea*>(control) ||
        qobject_cast<const QLineEdit*>(control) || qobject_cast<const QAbstractSpinBox*>(control))
        return QPalette::Base;
    if (const auto* combo = qobject_cast<const QComboBox*>(control); combo && combo->isEditable())
        return QPalette::Base;
    if (isFlatButton(control)) return QPalette::Window;
    if (qobject_cast<const QPushButton*>(control) || qobject_cast<const QToolButton*>(control) ||
        qobject_cast<const QComboBox*>(control))
        return QPalette::Button;
    return QPalette::Window;
}

}  // namespace platform::look
