#pragma once

#include <QString>
#include <cstdint>

#include "platform/form.h"
#include "platform/form_slot.h"

class QLabel;
class QPushButton;

namespace store {
class Table;
class DataSource;
class DBMemo;
}  // namespace store

class TestRun;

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

    // Picks the band with the smallest bound not below the score among the bands of the named
    // test and prepares the window to show it; false when no band fits. On failure the grade
    // table is closed and the error travels on.
    bool ChooseGrade(std::int32_t score, const QString& testName);
    // Appends the run's UserName, ResultBall and the current time to the results of its test,
    // with the questions it showed, in one transaction. Fails with platform::Error naming the
    // test's folder when that folder cannot be written.
    void RecordResult(const TestRun& run);
    // The end of a finished run: grades its ResultBall in its test, records the result once,
    // and shows the score with the text of its band, or with no text when no band fits. A run
    // on the lab's server is graded and recorded there, and the window shows what it returned.
    // When grading or recording fails nothing is shown, no table stays open, and the error
    // travels on.
    void GradeRun(const TestRun& run);
    void SpeedButton1Click();

  protected:
    void FormClose() override;
    void FormHide() override;

  private:
    bool chooseGradeIn(std::int32_t score, const QString& folder);
    bool chooseBand(std::int32_t score);
    void makeControls();
    void connectHandlers();
};

extern platform::FormSlot<Trezult> rezult;
