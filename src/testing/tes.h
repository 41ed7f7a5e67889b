#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "platform/form.h"
#include "platform/form_slot.h"
#include "testing/test_run.h"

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

// One answer slot: the variant on a button, the points it brings and its key.
struct answ {
    QString Text;
    std::int32_t Value = 0;
    qint64 Aid = 0;
    AnswerButton* Button = nullptr;
};

inline constexpr int kAnswerSlots = 8;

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

    // The answer slots: slot k (1..8) is Answers[k - 1] and shows on SpeedButtonk.
    std::array<answ, kAnswerSlots> Answers;

    // The text of the status bar's one panel.
    QString StatusText() const;
    // The run going on, or the last one.
    const TestRun& run() const { return run_; }
    TestRun& run() { return run_; }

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
    enum class Stage { None, Going, Over };

    void makeControls();
    void makeQuestionText();
    void connectHandlers();
    void resetRun();
    void startRun();
    void openQuestions(const QString& folder);
    void openAnswers(const QString& folder);
    // Makes current a question of the number run_.QuestionNo or, when it has none, of the next
    // number that has one; false when no number up to run_.MaxNumber has one.
    bool drawQuestion();
    bool drawFromCurrentNumber();
    void showDrawnQuestion();
    void abandonRun();
    int questionsNumbered(std::int32_t number);
    std::optional<std::int32_t> numberAfter(std::int32_t number);
    void fitQuestionText();
    void scoreOnServer();
    void showScore();
    void saveResult();
    void keepChoices();
    void closeTables();
    std::array<AnswerButton*, kAnswerSlots> answerButtons() const;

    QScrollArea* questionArea_;
    QLabel* statusPanel_;
    AnswerGate* gate_;
    Stage stage_ = Stage::None;
    TestRun run_;
    // Why the server of a lab run stopped answering during it; empty while it answers.
    QString serverLost_;
};

extern platform::FormSlot<Ttester> tester;
