#pragma once

#include <QString>
#include <cstdint>

#include "platform/form.h"
#include "platform/form_slot.h"

class QGroupBox;
class QListWidget;
class QTextEdit;
class QToolButton;

// The mode chosen on the main menu: 1 testing, 2 editing, 3 results; 0 until the first choice.
extern std::uint8_t MenuMode;
// The name of the chosen test folder under the data root.
extern QString TestName;

void seleStart();

// The test selection window: lists the tests of the data root (in a lab's testing, those its
// server publishes), previews the description of the
// selected one and hands it on to the window of the chosen mode.
class Tpromt : public platform::Form {
    Q_OBJECT

  public:
    Tpromt();

    QGroupBox* GroupBox1;
    QTextEdit* Text;
    QGroupBox* GroupBox2;
    QListWidget* Listtest;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton1;
    QToolButton* Creat;

    void ListtestClick();
    void Button1Click();
    void CreatClick();
    void SpeedButton2Click();

  protected:
    void FormShow() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void connectHandlers();
    void listTests();
    // Testing in a lab: the tests are the server's published ones.
    bool runsFromServer() const;
    bool acceptFolder();
};

extern platform::FormSlot<Tpromt> promt;
