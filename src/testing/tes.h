#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "platform/form.h"
#include "platform/form_slot.h"

class AnswerButton;
class AnswerGate;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTimer;

namespace store {
class Table;
class DataSource;
class DBText;
}  // namespace store

// The score of the run, summed in 64 bits so that no answers can make it wrap.
extern std::int64_t TotalBall;

// The state of a run: the question number shown, the largest question number of the test and
// the seconds left for the current question (0: no limit).
extern std::int32_t QuestionNo;
extern std::int32_t MaxNumber;
extern std::int32_t SecLeft;

// One answer slot: the variant on a button and the points it brings.
struct answ {
    QString Text;
    std::int32_t Value = 0;
    AnswerButton* Button = nullptr;
};

inline constexpr int kAnswerSlots = 8;
// The answer slots: slot k (1..8) is Answers[k - 1] and shows on SpeedButtonk.
extern std::array<answ, kAnswerSlots> Answers;

// The program's random generator, seeded once from the clock at start.
std::mt19937& RandomGenerator();
void tesStart();

// The test runner: one run of the test per showing, question number by question number.
class Ttester : public platform::Form {
    Q_OBJECT

  public:
    Ttester();

    store::DBText* DBText1;
    QLabel* Counter;
    AnswerButton* SpeedButton1;
    AnswerButton* SpeedButton2;
    AnswerButton* SpeedButton3;
    AnswerButton* SpeedButton4;
    AnswerButton* SpeedButton5;
    AnswerButton* SpeedButton6;
    AnswerButton* SpeedButton7;
    AnswerButton* SpeedButton8;
    QPushButton* ImaButton;
    QStatusBar* StatusBar1;
    QTimer* Timer1;

    store::Table* Table1;
    store::Table* Table2;
    store::DataSource* Question;
    store::DataSource* Answer;

    // The text of the status bar's one panel.
    QString StatusText() const;
    // The score as the learner sees it and as it is recorded: the run's sum, kept within the
    // 32 bits of a stored score.
    std::int32_t Score() const;

    void FindMaxNumber();
    void ShowQuestion();
    void LoadAnswers();
    void ShowAnswers(int count);
    void Timer1Timer();
    void NextQuestion(int slot);
    void SpeedButton1Click() { NextQuestion(1); }
    void SpeedButton2Click() { NextQuestion(2); }
    void SpeedButton3Click() { NextQuestion(3); }
    void SpeedButton4Click() { NextQuestion(4); }
    void SpeedButton5Click() { NextQuestion(5); }
    void SpeedButton6Click() { NextQuestion(6); }
    void SpeedButton7Click() { NextQuestion(7); }
    void SpeedButton8Click() { NextQuestion(8); }
    void FinishTest();
    void ImaButtonClick();

  protected:
    void FormShow() override;
    void FormClose() override;
    void FormHide() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // A run is going from its first question until it finishes or is interrupted; then it is
    // over, and no answer changes its score.
    enum class Run { None, Going, Over };

    void makeControls();
    void makeQuestionText();
    void connectHandlers();
    void resetRun();
    void startRun();
    void openQuestions(const QString& folder);
    void openAnswers(const QString& folder);
    // Makes current a question of the number QuestionNo or, when it has none, of the next
    // number that has one; false when no number up to MaxNumber has one.
    bool drawQuestion();
    void showDrawnQuestion();
    void abandonRun();
    int questionsNumbered(std::int32_t number);
    std::optional<std::int32_t> numberAfter(std::int32_t number);
    void fitQuestionText();
    void showScore();
    void saveResult();
    void closeTables();
    std::array<AnswerButton*, kAnswerSlots> answerButtons() const;

    QScrollArea* questionArea_;
    QLabel* statusPanel_;
    AnswerGate* gate_;
    Run run_ = Run::None;
    // Fixed when the run starts: choosing another test in the other windows meanwhile does not
    // move the run, which is graded and recorded in its own test.
    QString runTest_;
};

extern platform::FormSlot<Ttester> tester;
