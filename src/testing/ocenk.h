#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/form.h"

class QLabel;
class QPushButton;

namespace store {
class Table;
class DataSource;
class DBMemo;
}  // namespace store

// The learner's name and score handed from the runner to grading.
extern QString UserName;
extern std::int32_t ResultBall;

void ocenkStart();

// Grading: the score, the text of the grade band it falls into, and the record of the result.
class Trezult : public platform::Form {
    Q_OBJECT

  public:
    Trezult();

    QLabel* Label1;
    QLabel* Ball;
    store::DBMemo* DBMemo1;
    QPushButton* SpeedButton1;
    store::Table* ocenk;
    store::DataSource* DataSource1;
    store::Table* Insert;

    // Picks the band with the smallest bound not below the score in the test named by
    // TestName and prepares the window to show it; false when no band fits.
    bool ChooseGrade(std::int32_t score);
    // Appends UserName, ResultBall and the current time to the test's results. Needs the
    // location that ChooseGrade sets.
    void RecordResult();
    void SpeedButton1Click();

  protected:
    void FormShow() override;
    void FormClose() override;
    void FormHide() override;

  private:
    std::optional<int> bandFor(std::int32_t score);
    void makeControls();
    void connectHandlers();
};

extern Trezult* rezult;
