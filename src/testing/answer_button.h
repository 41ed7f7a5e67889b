#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

// An answer button of the test runner. A variant's text wraps over the lines the button has
// room for, in a smaller font where it needs one (not below the smallest readable size); where
// even that is too small it is cut at its end. A text that does not fit at the button's own font
// is shown whole in the tooltip.
class AnswerButton : public QPushButton {
    Q_OBJECT

  public:
    AnswerButton(const QString& caption, QWidget* parent);
    void setVariant(const QString& text);
    // The text as drawn, and its font.
    const QString& shownText() const { return shownText_; }
    const QFont& shownFont() const { return shownFont_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fit();
    QRect textBox() const;

    QString shownText_;
    QFont shownFont_;
};
