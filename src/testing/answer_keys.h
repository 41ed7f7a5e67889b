#pragma once

#include <QObject>
#include <array>

class AnswerGate;
class QAbstractButton;
class QKeyEvent;
class QWidget;

// The runner's keys: digit k answers with the variant of button k, Enter or Space with the
// focused button's, the arrow keys move among the buttons and 0 shows the question's picture.
// Each press answers once, and only while the question it answers is on screen; a key held
// down answers nothing more.
class AnswerKeys : public QObject {
    Q_OBJECT

  public:
    static constexpr int kButtons = 8;

    AnswerKeys(QWidget* window, const std::array<QAbstractButton*, kButtons>& answers,
               QAbstractButton* picture, const AnswerGate& gate);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool take(QObject* watched, const QKeyEvent& key);
    void answer(QAbstractButton* button, const QKeyEvent& key);
    QAbstractButton* slotOfDigit(const QKeyEvent& key) const;
    bool isAnswer(QObject* object) const;

    QWidget* window_;
    std::array<QAbstractButton*, kButtons> answers_;
    QAbstractButton* picture_;
    const AnswerGate& gate_;
};
