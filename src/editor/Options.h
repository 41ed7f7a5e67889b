#pragma once

#include "platform/form.h"
#include "platform/form_slot.h"

class QGroupBox;
class QuestionBankMenu;
class QLabel;
class QPushButton;
class QTabWidget;

namespace store {
class Table;
class DataSource;
class DBText;
class DBEdit;
class DBMemo;
class DBImage;
class DBNavigator;
}  // namespace store

// The test editor window: questions with their answer variants and picture on one page, the
// grade bands on the other.
class TOption : public platform::Form {
    Q_OBJECT

  public:
    TOption();

    store::Table* Table1;
    store::DataSource* DataSource1;
    store::Table* Anse;
    store::DataSource* Ans;
    store::Table* Oce;
    store::DataSource* Ocenki;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;

    QLabel* Label3;
    store::DBText* DBText1;
    QLabel* Label1;
    store::DBEdit* DBEdit1;
    QLabel* Label4;
    store::DBEdit* DBEdit3;
    QLabel* Label2;
    store::DBEdit* DBEdit2;
    QGroupBox* GroupBox2;
    store::DBImage* DBImage1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QGroupBox* GroupBox1;
    QLabel* Label5;
    store::DBEdit* DBEdit4;
    QLabel* Label6;
    store::DBEdit* DBEdit5;
    store::DBNavigator* DBNavigator2;
    store::DBNavigator* DBNavigator1;

    QLabel* StaticText1;
    store::DBEdit* ball;
    QLabel* StaticText2;
    QLabel* StaticText3;
    store::DBMemo* text;
    store::DBNavigator* DBNavigator3;

    QuestionBankMenu* BankMenu;  // import and export of questions, on the question page

  protected:
    void FormShow() override;
    void FormHide() override;
    void FormClose() override;

  private:
    void createTables();
    void createPages();
    void createQuestionPage();
    void createQuestionFields();
    void createPictureBox();
    void createAnswerBox();
    void createGradePage();
    void setHints();
    void setTabOrder();
    void nameControls();
    void connectHandlers();
    void keepOrDropChanges();

    void AnseBeforeEdit();
    void AnseBeforePost();
    void Table1BeforePost();
    void BitBtn1Click();
    void BitBtn2Click();

    void openDetailTables();
    void closeTables();
    // The question table in edit mode, unless it is already editing or inserting.
    void editQuestion();
};

extern platform::FormSlot<TOption> Option;
