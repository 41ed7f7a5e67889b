#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <random>

#include "platform/form.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;

namespace store {
class Table;
class DataSource;
class DBText;
}  // namespace store

// The score of the run.
extern std::int32_t TotalBall;

// The state of a run: the question number shown, the largest question number of the test and
// the seconds left for the current question (0: no limit).
extern std::int32_t QuestionNo;
extern std::int32_t MaxNumber;
extern std::int32_t SecLeft;

// One answer slot: the variant on a button and the points it brings.
struct answ {
    QString Text;
    std::int32_t Value = 0;
    QPushButton* Button = nullptr;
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
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton3;
    QPushButton* SpeedButton4;
    QPushButton* SpeedButton5;
    QPushButton* SpeedButton6;
    QPushButton* SpeedButton7;
    QPushButton* SpeedButton8;
    QPushButton* ImaButton;
    QStatusBar* StatusBar1;
    QTimer* Timer1;

    store::Table* Table1;
    store::Table* Table2;
    store::DataSource* Question;
    store::DataSource* Answer;

    // The text of the status bar's one panel.
    QString StatusText() const;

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

  private:
    void makeControls();
    void connectHandlers();
    void showScore();
    void closeTables();
    std::array<QPushButton*, kAnswerSlots> answerButtons() const;

    QLabel* statusPanel_;
};

extern Ttester* tester;
