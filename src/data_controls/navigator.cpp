/*
 * Shows a row of ten tool buttons that move through and change the records of the table behind a
 * DataSource. A click goes to press(), which calls the matching Table method, and the source's
 * signals come back to updateButtons(), which enables what the table's state allows. The
 * NavigatorButton value is the common index of the names, the default hints, the button list and
 * the enabled flags, so their orders must agree. The icons are painted once, while the constructor
 * runs.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "data_controls/data_controls.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/keys.h"

// The record navigator.
namespace store {
namespace {

// Object names by button index. A missing entry would still compile and leave a null pointer at
// the end, so a new button needs its name here as well.
constexpr std::array<const char*, DBNavigator::kButtons> kNames = {
    "first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh"};

// What each button does, for a reader of the screen until the window gives its own hints.
const std::array<QString, DBNavigator::kButtons> kActions = {
    QStringLiteral("Первая запись"),        QStringLiteral("Предыдущая запись"),
    QStringLiteral("Следующая запись"),     QStringLiteral("Последняя запись"),
    QStringLiteral("Вставить запись"),      QStringLiteral("Удалить запись"),
    QStringLiteral("Редактировать запись"), QStringLiteral("Сохранить запись"),
    QStringLiteral("Отменить изменения"),   QStringLiteral("Обновить")};

// The coordinates in drawGlyph() are written for this size and do not scale with it.
constexpr int kGlyph = 16;

// Closing the path gives the outline its third side; the pen would otherwise stroke only a-b and
// b-c.
QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Small pictures drawn in code: arrows for the moves, plus and minus, a pencil-like wedge, a
// tick, a cross and a circular arrow.
void drawGlyph(QPainter& painter, NavigatorButton button) {
    const QColor ink(0x20, 0x20, 0x80);
    // The pen is 2 wide, so ink reaches about 1 pixel beyond each coordinate: lines from 3 to 13
    // cover 2 to 14 of the 16.
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(ink);
    const QPainterPath left = triangle({11, 3}, {11, 13}, {5, 8});
    const QPainterPath right = triangle({5, 3}, {5, 13}, {11, 8});
    switch (button) {
        case NavigatorButton::First:
            // Shifted by one, the tip stands at x = 6 instead of 5 and leaves room for the bar at
            // x = 4. Last mirrors this with its bar at 12.
            painter.drawPath(left.translated(1, 0));
            painter.drawLine(QPointF(4, 3), QPointF(4, 13));
            break;
        case NavigatorButton::Prior:
            painter.drawPath(left);
            break;
        case NavigatorButton::Next:
            painter.drawPath(right);
            break;
        case NavigatorButton::Last:
            painter.drawPath(right.translated(-1, 0));
            painter.drawLine(QPointF(12, 3), QPointF(12, 13));
            break;
        case NavigatorButton::Insert:
            painter.drawLine(QPointF(8, 3), QPointF(8, 13));
            painter.drawLine(QPointF(3, 8), QPointF(13, 8));
            break;
        case NavigatorButton::Delete:
            painter.drawLine(QPointF(3, 8), QPointF(13, 8));
            break;
        case NavigatorButton::Edit:
            painter.drawPath(triangle({4, 12}, {12, 12}, {8, 4}));
            break;
        case NavigatorButton::Post:
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
            break;
        case NavigatorButton::Cancel:
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        case NavigatorButton::Refresh:
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. The arc starts at the top and sweeps 270 degrees, leaving the upper right
            // quarter open for the arrowhead.
            painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
            painter.setBrush(ink);
            painter.drawPath(triangle({8, 1}, {8, 6}, {11, 3.5}));
            break;
    }
}

QIcon glyph(NavigatorButton button) {
    QPixmap pixmap(kGlyph, kGlyph);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGlyph(painter, button);
    return QIcon(pixmap);
}

}  // namespace

// Creates the buttons in index order, which is also their order on the screen. The closing
// updateButtons() sets their first state, so it has to come after buttons_ is filled.
DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtons; ++i) {
        const auto which = NavigatorButton(i);
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kNames[size_t(i)]));
        button->setAutoRaise(true);
        button->setIcon(glyph(which));
        // Expanding buttons with equal stretch share the width evenly: a navigator 370 wide gives
        // each about 37.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The mouse leaves the focus in the field being typed; the keyboard reaches the button.
        platform::keys::reachByKeys(button);
        button->setAccessibleName(kActions[size_t(i)]);
        // The button's identity is captured by value, because the loop variable is gone when the
        // click comes.
        connect(button, &QToolButton::clicked, this,
                platform::guarded([this, which] { press(which); }));
        layout->addWidget(button, 1);
        buttons_[size_t(i)] = button;
    }
    updateButtons();
}

// The old source is disconnected first, so it can no longer refresh the buttons and binding the
// same source twice does not double the connections. A null source is accepted and leaves every
// button disabled.
void DBNavigator::bind(DataSource* source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source) {
        for (auto signal :
             {&DataSource::recordChanged, &DataSource::stateChanged, &DataSource::dataSetChanged})
            connect(source, signal, this, platform::guarded([this] { updateButtons(); }));
    }
    updateButtons();
}

// Texts are matched by position. A shorter list leaves the remaining buttons as they were, and
// surplus texts are ignored.
void DBNavigator::setHints(const QStringList& hints) {
    for (int i = 0; i < kButtons && i < hints.size(); ++i) setHint(NavigatorButton(i), hints[i]);
}

void DBNavigator::setHint(NavigatorButton button, const QString& hint) {
    buttons_[size_t(button)]->setToolTip(hint);
    buttons_[size_t(button)]->setAccessibleName(hint);
}

QToolButton* DBNavigator::button(NavigatorButton button) const { return buttons_[size_t(button)]; }

// The table is looked up at each press, since the source may have none by then; in that case the
// press does nothing. The table's state is not tested here: that is left to updateButtons().
void DBNavigator::press(NavigatorButton button) {
    Table* table = source_ ? source_->table() : nullptr;
    if (!table) return;
    switch (button) {
        case NavigatorButton::First:
            return table->first();
        case NavigatorButton::Prior:
            return table->prior();
        case NavigatorButton::Next:
            return table->next();
        case NavigatorButton::Last:
            return table->last();
        case NavigatorButton::Insert:
            return table->insert();
        case NavigatorButton::Delete:
            // Removal happens only after the user confirms; otherwise the record stays.
            if (platform::Dialogs::current().confirm(kDeleteRecordQuestion)) table->remove();
            return;
        case NavigatorButton::Edit:
            return table->edit();
        case NavigatorButton::Post:
            return table->post();
        case NavigatorButton::Cancel:
            return table->cancel();
        case NavigatorButton::Refresh:
            return table->refresh();
    }
}

// Enabled as a record navigator usually is: moves toward an end that is not reached, changes
// when the table may be changed, post and cancel only while a record is being changed.
void DBNavigator::updateButtons() {
    Table* table = source_ ? source_->table() : nullptr;
    // The tests of the table below start from this flag, so a missing table is never dereferenced
    // and a closed one disables everything.
    const bool active = table && table->isActive();
    const bool editing =
        active && (table->state() == TableState::Edit || table->state() == TableState::Insert);
    const bool writable = active && table->canModify();
    const bool towardsStart = active && !table->bof();
    const bool towardsEnd = active && !table->eof();
    // In button order. A modifiable, non-empty table in Browse with bof() true and eof() false
    // gets next, last, insert, delete, edit and refresh. Once it is in Edit, post and cancel come
    // on while edit and refresh go off.
    const std::array<bool, kButtons> enabled = {
        towardsStart,         towardsStart, towardsEnd,
        towardsEnd,           writable,     writable && !table->isEmpty(),
        writable && !editing, editing,      editing,
        active && !editing};
    for (int i = 0; i < kButtons; ++i) buttons_[size_t(i)]->setEnabled(enabled[size_t(i)]);
}

}  // namespace store
