#pragma once

#include "platform/form.h"
#include "platform/form_slot.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace platform {
class Image;
}
namespace store {
class Table;
}

// The test creation window: makes a test folder with the four empty tables and the description
// file, and opens the folder in the shell for the theory pages.
class TCreator : public platform::Form {
    Q_OBJECT

  public:
    TCreator();

    QLabel* Labe;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label4;
    QLabel* Label9;
    platform::Image* Image1;
    QGroupBox* GroupBox2;
    QTextEdit* RECaption;
    QProgressBar* ProgressBar1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLineEdit* Edit3;
    QPushButton* Button1;
    QLineEdit* Dir;
    // Serves only to create the tables; never opened.
    store::Table* Table1;

    void Button1Click();
    void Edit3Change();
    void BitBtn1Click();
    void Image1Click();

  protected:
    void FormClose() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void makeLabels();
    void makeControls();
    void nameControls();
    void connectHandlers();
    void chooseDescription();
};

extern platform::FormSlot<TCreator> Creator;
