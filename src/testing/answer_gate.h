#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class QAbstractButton;
class QMouseEvent;

// Lets the answer buttons take only a click meant for the question on screen. The buttons of
// one question lie where those of the next one will be, so a press that came before the
// question was drawn, and a second click within the double-click interval of the answer before
// (the rest of a double-click, an impatient click), do nothing.
class AnswerGate : public QObject {
    Q_OBJECT

  public:
    explicit AnswerGate(QObject* parent);
    void watch(QAbstractButton* button);
    // Another question takes the buttons: they wait until it has been drawn.
    void questionChanged();
    // The window has been drawn with the question on it.
    void questionDrawn();
    // Whether the question on screen is the one the buttons show.
    bool drawn() const { return drawn_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool letPress(QAbstractButton* button, const QMouseEvent& press);
    bool letRelease(QAbstractButton* button, const QMouseEvent& release);
    bool soonAfterAnswer(quint64 timestamp) const;

    bool drawn_ = false;
    QPointer<QAbstractButton> pressed_;  // let through for the question on screen
    std::optional<quint64> answeredAt_;  // the release of the last click that answered
};
