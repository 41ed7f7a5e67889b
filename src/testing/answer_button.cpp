#include "testing/answer_button.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "testing/fitted_text.h"

AnswerButton::AnswerButton(const QString& caption, QWidget* parent) : QPushButton(parent) {
    setText(caption);
    fit();
}

// The same variant again (a reopened test, the answers many questions share) keeps its fit:
// a change of font or size fits the text anew by itself.
void AnswerButton::setVariant(const QString& text) {
    if (text == QPushButton::text()) return;
    setText(text);
    fit();
}

void AnswerButton::fit() {
    const QRect box = textBox();
    const std::optional<QFont> fitting = fittingFont(text(), font(), box.size(), logicalDpiY());
    shownFont_ = fitting.value_or(smallestReadable(font()));
    shownText_ = fitting ? text() : cutToBox(text(), shownFont_, box.size());
    setToolTip(fitting == font() ? QString() : text());
    update();
}

QRect AnswerButton::textBox() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

// The face as the style draws it, then the text as it fits.
void AnswerButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(shownFont_);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(textBox(), Qt::AlignCenter | Qt::TextWordWrap, shownText_);
}

void AnswerButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fit();
}

void AnswerButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
}
