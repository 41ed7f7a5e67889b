/*
 * Runs the two-page window that edits a test: questions with their answers and picture on one
 * page, grades on the other. The constructor builds three tables and binds the controls to them;
 * FormShow() points the tables at the test's folder, tries whether questions can be changed and
 * opens the rest. From then on the navigators and fields work on the tables directly, while the
 * Before handlers can stop a change or a save by ending in platform::Abort(). FormClose() settles
 * unsaved records, closes the tables and returns to Form1.
 */
#include "editor/Options.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <optional>
#include <utility>
#include <vector>

#include "data_controls/data_controls.h"
#include "editor/question_bank_menu.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/look.h"
#include "platform_core/error.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

platform::FormSlot<TOption> Option;

namespace {

using platform::look::kAqua;
using platform::look::kBlack;
using platform::look::kBlue;
using platform::look::kGreen;
using platform::look::kLime;
namespace look = platform::look;
using platform::look::setBackground;
using platform::look::setTextColour;

const look::Appearance kLabelLook{.text = kGreen};
// Data-bound edits and the memo: blue with aqua text.
const look::Appearance kDataLook{.background = kBlue, .text = kAqua};

// Labels size themselves to their text from the given top left corner.
QLabel* label(QWidget* parent, const QString& name, const QString& caption, QPoint topLeft,
              const std::optional<QFont>& font = std::nullopt) {
    return look::control<QLabel>(parent, name, topLeft, caption, {.font = font, .text = kGreen});
}

// The sunken static texts of the grade page, sized to their text like the labels.
QLabel* staticText(QWidget* parent, const QString& name, const QString& caption, QPoint topLeft,
                   const QColor& background) {
    auto* widget = look::control<QLabel>(parent, name, topLeft, caption,
                                         {.background = background, .text = kLime});
    // The frame adds to the size the label needs, so it is set before adjustSize().
    widget->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    widget->adjustSize();
    return widget;
}

// The navigators keep the face of buttons, so that their glyphs show on the black window.
store::DBNavigator* navigator(QWidget* parent, const QString& name, const QRect& geometry,
                              store::DataSource* source) {
    auto* widget = look::control<store::DBNavigator>(
        parent, name, geometry, QString(),
        {.background = QApplication::palette().color(QPalette::Button)});
    widget->bind(source);
    return widget;
}

// Hints of the navigator buttons, in the order first, prior, next, last, insert, delete, edit,
// post, cancel, refresh.
const QStringList kQuestionHints = {QStringLiteral("К первому вопросу"),
                                    QStringLiteral("К предыдущему вопросу"),
                                    QStringLiteral("К Следующему  вопросу"),
                                    QStringLiteral("Последний вопрос"),
                                    QStringLiteral("Вставить вопрос"),
                                    QStringLiteral("Удалить вопрос"),
                                    QStringLiteral("Редактировать вопрос"),
                                    QStringLiteral("Сохранить"),
                                    QStringLiteral("Отменить"),
                                    QStringLiteral("Обновить")};
// This list and the next keep the same ten places, because DBNavigator::setHints() pairs text and
// button by position alone.
const QStringList kAnswerHints = {
    QStringLiteral("К первому варианту ответа"),    QStringLiteral("К предыдущему варианту ответа"),
    QStringLiteral("Следующий вариант ответа"),     QStringLiteral("Последний вариант ответа"),
    QStringLiteral("Вставить вариант ответа"),      QStringLiteral("Удалить вариант ответа"),
    QStringLiteral("Редактировать вариант ответа"), QStringLiteral("Сохранить изменения"),
    QStringLiteral("Отменить изменения"),           QStringLiteral("Обновить")};
const QStringList kGradeHints = {
    QStringLiteral("К первой оценке"),      QStringLiteral("К предыдущей оценке"),
    QStringLiteral("Следующая оценка"),     QStringLiteral("Последняя оценка"),
    QStringLiteral("Вставить оценку"),      QStringLiteral("Удалить оценку"),
    QStringLiteral("Редактировать оценку"), QStringLiteral("Сохранить изменения"),
    QStringLiteral("Отменить изменения"),   QStringLiteral("Обновить")};

const QString kNoRights =
    QStringLiteral("У вас нет прав на редактирование теста. Перезапустите программу");
const QString kSaveQuestionFirst = QStringLiteral("Сначала сохраните вопрос!");
const QString kEmptyField = QStringLiteral("Найдено пустое поле!");

// Refuses a save: the message, the focus on the control to fill in, the silent abort.
[[noreturn]] void refuseEmpty(QWidget* control) {
    // Abort() does not return, so the message and the move of the focus have to come before it.
    platform::Dialogs::current().message(kEmptyField);
    control->setFocus();
    platform::Abort();
}

}  // namespace

// The order matters: the pages bind their controls to the data sources, and the later steps use
// the widgets that the pages create. No table is opened here, because the folder depends on
// TestName, which FormShow() reads.
TOption::TOption() : Form(QStringLiteral("Option"), QStringLiteral("Редактор теста")) {
    placeAt(192, 114);
    resize(390, 347);
    setFont(platform::look::sans(11));
    setBackground(this, kBlack);
    createTables();
    createPages();
    setHints();
    setTabOrder();
    nameControls();
    connectHandlers();
}

void TOption::createTables() {
    Table1 = new store::Table(QStringLiteral("QUESTION.DB"), this);
    Table1->setObjectName(QStringLiteral("Table1"));
    DataSource1 = new store::DataSource(Table1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    // The answers are tied to the question's kQid through the index named here, so Anse follows
    // the record that is current in Table1.
    Anse = new store::Table(QStringLiteral("ANSWER.DB"), this);
    Anse->setObjectName(QStringLiteral("Anse"));
    Anse->SetIndexName(store::AnswerSchema::kQidIndex);
    Anse->SetMasterSource(Table1, store::QuestionSchema::kQid);
    Ans = new store::DataSource(Anse, this);
    Ans->setObjectName(QStringLiteral("Ans"));

    // No master source is set: the grades belong to the test as a whole and do not change when the
    // user moves to another question.
    Oce = new store::Table(QStringLiteral("VERIFY.DB"), this);
    Oce->setObjectName(QStringLiteral("Oce"));
    Ocenki = new store::DataSource(Oce, this);
    Ocenki->setObjectName(QStringLiteral("Ocenki"));
}

void TOption::createPages() {
    // The same 390 by 347 as the window, so the pages fill it.
    PageControl1 =
        look::control<QTabWidget>(this, QStringLiteral("PageControl1"), {0, 0, 390, 347});
    // The pages are created without a parent; addTab() below hands them over to the tab widget,
    // which then owns them.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    for (QWidget* page : {TabSheet1, TabSheet2}) setBackground(page, kBlack);
    PageControl1->addTab(TabSheet1, QStringLiteral("&Тест"));
    PageControl1->addTab(TabSheet2, QStringLiteral("&Оценки теста"));
    // Text colours belong to tabs that exist, so this runs after both addTab() calls.
    for (int tab = 0; tab < PageControl1->count(); ++tab)
        PageControl1->tabBar()->setTabTextColor(tab, kAqua);
    // Tab faces in the window's black, where the aqua captions can be read.
    QPalette tabs = PageControl1->tabBar()->palette();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window})
        tabs.setColor(role, kBlack);
    PageControl1->tabBar()->setPalette(tabs);
    createQuestionPage();
    createGradePage();
    BankMenu = new QuestionBankMenu(*this);
    // The grade page is on top at the first showing; afterwards the page the user chose last.
    PageControl1->setCurrentWidget(TabSheet2);
}

void TOption::createQuestionPage() {
    createQuestionFields();
    createPictureBox();
    createAnswerBox();
    DBNavigator1 =
        navigator(TabSheet1, QStringLiteral("DBNavigator1"), {12, 286, 370, 25}, DataSource1);
}

// The edits on the right start at x = 157 and are 225 wide. Their right edge at 382 is shared by
// the answer box (157 + 225) and the question navigator (12 + 370), so a change to one width
// should be carried to the others.
void TOption::createQuestionFields() {
    Label3 =
        label(TabSheet1, QStringLiteral("Label3"), QStringLiteral("№"), {8, 8}, look::serif(56));
    DBText1 = look::control<store::DBText>(TabSheet1, QStringLiteral("DBText1"), {64, 8, 81, 73},
                                           QString(), {.font = look::serif(56), .text = kGreen});
    DBText1->bind(DataSource1, store::QuestionSchema::kQid);
    DBText1->setFitted(true);  // a five-digit number keeps its box

    Label1 = label(TabSheet1, QStringLiteral("Label1"), QStringLiteral("Номер вопроса по порядку"),
                   {160, 0}, look::serif(16));
    DBEdit1 = look::control<store::DBEdit>(TabSheet1, QStringLiteral("DBEdit1"), {157, 24, 225, 21},
                                           QString(), kDataLook);
    DBEdit1->bind(DataSource1, store::QuestionSchema::kNumber);

    Label4 = label(TabSheet1, QStringLiteral("Label4"), QStringLiteral("Текст вопроса"), {192, 48},
                   look::serif(16));
    DBEdit3 = look::control<store::DBEdit>(TabSheet1, QStringLiteral("DBEdit3"), {157, 72, 225, 21},
                                           QString(), kDataLook);
    DBEdit3->bind(DataSource1, store::QuestionSchema::kText);

    Label2 = label(TabSheet1, QStringLiteral("Label2"), QStringLiteral("Время на ответ"), {192, 96},
                   look::serif(15));
    DBEdit2 = look::control<store::DBEdit>(TabSheet1, QStringLiteral("DBEdit2"),
                                           {157, 112, 225, 21}, QString(), kDataLook);
    DBEdit2->bind(DataSource1, store::QuestionSchema::kSeconds);
}

// The buttons are children of the group box and use its coordinates, while the image uses the
// page's. The box starts at y = 72, so the buttons at 178 lie at 250 on the page, just below the
// image, which ends at 88 + 161 = 249.
void TOption::createPictureBox() {
    GroupBox2 = look::control<QGroupBox>(TabSheet1, QStringLiteral("GroupBox2"), {8, 72, 145, 209},
                                         QStringLiteral("Картинка к вопросу"), kLabelLook);
    BitBtn1 = look::control<QPushButton>(GroupBox2, QStringLiteral("BitBtn1"), {8, 178, 65, 25},
                                         QStringLiteral("&Add"));
    BitBtn1->setIcon(QIcon(QStringLiteral(":/glyph-ok.png")));
    BitBtn2 = look::control<QPushButton>(GroupBox2, QStringLiteral("BitBtn2"), {72, 178, 65, 25},
                                         QStringLiteral("&Del"));
    BitBtn2->setIcon(QIcon(QStringLiteral(":/glyph-cancel.png")));
    // The image lies on the page, inside the group box's frame, above the two buttons.
    DBImage1 =
        look::control<store::DBImage>(TabSheet1, QStringLiteral("DBImage1"), {16, 88, 129, 161},
                                      QString(), {.background = kBlack, .text = kAqua});
    DBImage1->bind(DataSource1, store::QuestionSchema::kPicture);
    DBImage1->setCentred(true);
    // The image and the group box are siblings that overlap; raising the image keeps it in front
    // of the box.
    DBImage1->raise();
}

// The fields and the navigator here are bound to Ans, so they move through and change the answers
// without moving the question.
void TOption::createAnswerBox() {
    GroupBox1 =
        look::control<QGroupBox>(TabSheet1, QStringLiteral("GroupBox1"), {157, 136, 225, 145},
                                 QStringLiteral("Варианты Ответов"), kLabelLook);
    Label5 = label(GroupBox1, QStringLiteral("Label5"), QStringLiteral("Текст варианта"), {8, 16});
    DBEdit4 = look::control<store::DBEdit>(GroupBox1, QStringLiteral("DBEdit4"), {8, 32, 209, 21},
                                           QString(), kDataLook);
    DBEdit4->bind(Ans, store::AnswerSchema::kText);
    Label6 = label(GroupBox1, QStringLiteral("Label6"),
                   QStringLiteral("Баллы за данный вариант ответа"), {8, 56});
    DBEdit5 = look::control<store::DBEdit>(GroupBox1, QStringLiteral("DBEdit5"), {8, 72, 209, 21},
                                           QString(), kDataLook);
    DBEdit5->bind(Ans, store::AnswerSchema::kValue);
    DBNavigator2 = navigator(GroupBox1, QStringLiteral("DBNavigator2"), {8, 112, 210, 25}, Ans);
}

// Only the upper bound of a grade has a field; the second caption tells the user that the lower
// one follows from the other records. Both fields share Ocenki with DBNavigator3, so a move there
// changes them together.
void TOption::createGradePage() {
    StaticText1 = staticText(TabSheet2, QStringLiteral("StaticText1"),
                             QStringLiteral("Максимальная граница оценки."), {0, 8}, kBlack);
    ball = look::control<store::DBEdit>(TabSheet2, QStringLiteral("ball"), {176, 8, 209, 21},
                                        QString(), kDataLook);
    ball->bind(Ocenki, store::GradeSchema::kBall);
    StaticText2 =
        staticText(TabSheet2, QStringLiteral("StaticText2"),
                   QStringLiteral("Минимальная определяется из других записей"), {0, 32}, kBlack);
    StaticText3 = staticText(
        TabSheet2, QStringLiteral("StaticText3"),
        QStringLiteral("Текст, выводимый тестируемому при попадании его оценки в интервал "),
        {0, 56}, kBlack);
    text = look::control<store::DBMemo>(TabSheet2, QStringLiteral("text"), {0, 72, 385, 225},
                                        QString(), kDataLook);
    text->bind(Ocenki, store::GradeSchema::kText);
    DBNavigator3 = navigator(TabSheet2, QStringLiteral("DBNavigator3"), {0, 296, 380, 25}, Ocenki);
}

void TOption::setHints() {
    DBNavigator1->setHints(kQuestionHints);
    DBNavigator2->setHints(kAnswerHints);
    DBNavigator3->setHints(kGradeHints);
}

// The order is set explicitly, because it differs from the order in which the controls are
// created: picture buttons, navigators, answer fields, then the question's fields from the bottom
// up. The grade page has a link of its own.
void TOption::setTabOrder() {
    const std::vector<QWidget*> questionPage = {BitBtn1, BitBtn2, DBNavigator1, DBNavigator2,
                                                DBEdit4, DBEdit5, DBEdit2,      DBEdit3,
                                                DBEdit1, DBImage1};
    // Each call places the second control right after the first, so the pairs must be linked from
    // front to back; ten controls make nine links.
    for (std::size_t i = 1; i < questionPage.size(); ++i)
        QWidget::setTabOrder(questionPage[i - 1], questionPage[i]);
    QWidget::setTabOrder(ball, text);
}

// Each field by what its label says, so that the two answer fields are told apart.
void TOption::nameControls() {
    // DBText1 and DBEdit1 both show a number, one the question's key and the other its place in
    // the order, so their names have to keep the two apart.
    const std::pair<QWidget*, QString> names[] = {
        {DBText1, QStringLiteral("Номер записи вопроса")},
        {DBEdit1, QStringLiteral("Номер вопроса по порядку")},
        {DBEdit3, QStringLiteral("Текст вопроса")},
        {DBEdit2, QStringLiteral("Время на ответ, секунд")},
        {DBImage1, QStringLiteral("Картинка к вопросу")},
        {BitBtn1, QStringLiteral("Добавить картинку")},
        {BitBtn2, QStringLiteral("Удалить картинку")},
        {DBEdit4, QStringLiteral("Текст варианта")},
        {DBEdit5, QStringLiteral("Баллы за вариант")},
        {DBNavigator1, QStringLiteral("Вопросы")},
        {DBNavigator2, QStringLiteral("Варианты ответов")},
        {ball, QStringLiteral("Максимальная граница оценки")},
        {text, QStringLiteral("Текст, выводимый тестируемому")},
        {DBNavigator3, QStringLiteral("Оценки")},
    };
    for (const auto& [control, name] : names) control->setAccessibleName(name);
    PageControl1->setAccessibleName(QStringLiteral("Страницы редактора"));
}

// Inserting and editing an answer share one check. The table handlers are set without
// platform::guarded(), unlike the button clicks, so that an Abort() in them leaves through the
// table operation that called them and stops it.
void TOption::connectHandlers() {
    Anse->BeforeInsert = [this] { AnseBeforeEdit(); };
    Anse->BeforeEdit = [this] { AnseBeforeEdit(); };
    Anse->BeforePost = [this] { AnseBeforePost(); };
    Table1->BeforePost = [this] { Table1BeforePost(); };
    connect(BitBtn1, &QPushButton::clicked, this, platform::guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, platform::guarded([this] { BitBtn2Click(); }));
}

// TestName must be set before the window is shown, since the folder of all three tables is derived
// from it. The answers and grades are opened last, so a failed trial has only the question table
// to close.
void TOption::FormShow() {
    const QString folder = store::testFolder(TestName);
    Table1->SetDatabaseName(folder);
    Anse->SetDatabaseName(folder);
    Oce->SetDatabaseName(folder);
    Table1->open();
    // Whether the test may be changed is learnt by trying: edit, or insert on an empty table.
    try {
        Table1->edit();
    } catch (const std::exception&) {
        // Closed before the message and the abort, so that FormClose() and FormHide() find the
        // table inactive and have nothing to save or close.
        Table1->close();
        platform::Dialogs::current().message(kNoRights);
        platform::Abort();
    }
    // Ends the trial: the edit, or the record begun on an empty table, is dropped before the user
    // sees the window.
    Table1->cancel();
    openDetailTables();
}

// A failure leaves the window empty, as a question table that cannot be opened does, rather
// than editing questions whose answers or grades are out of reach.
void TOption::openDetailTables() {
    try {
        Anse->open();
        Oce->open();
    } catch (...) {
        closeTables();
        // The original error goes on to the caller after the tables are closed, so the user still
        // learns what failed.
        throw;
    }
}

// Unsaved records are settled while the tables are still open. An abort in keepOrDropChanges()
// skips everything after it, so the tables stay open and Form1 is not shown. With no active
// question table only the return to Form1 remains.
void TOption::FormClose() {
    if (Table1->isActive()) {
        keepOrDropChanges();
        closeTables();
    }
    Form1->Show();
}

// A record left half-changed is saved or dropped as the user says; "Отмена", or a save that
// is refused, keeps the window open with the record as it is.
void TOption::keepOrDropChanges() {
    // The tables to settle are listed before the user is asked, so one answer covers them all and
    // no question appears when nothing is being changed.
    std::vector<store::Table*> changing;
    // An answer is saved before its question, the question before the grades.
    for (store::Table* table : {Anse, Table1, Oce})
        if (table->isActive() && table->state() != store::TableState::Browse)
            changing.push_back(table);
    if (changing.empty()) return;
    const std::optional<bool> save =
        platform::Dialogs::current().yesNoCancel(QStringLiteral("Сохранить изменения?"));
    if (!save) platform::Abort();
    // Tables are handled one by one. If an answer and its question are both being edited and the
    // user says yes, the answer is posted first; should Table1BeforePost() then refuse the
    // question, the answer is already saved and the window stays open.
    for (store::Table* table : changing) {
        if (*save)
            table->post();
        else
            table->cancel();
    }
}

// Serves a hide that did not come through FormClose(). After FormClose() has closed the tables the
// test below ends it at once, so Form1 is not shown a second time. It does not ask about unsaved
// changes.
void TOption::FormHide() {
    if (!Table1->isActive()) return;
    closeTables();
    Form1->Show();
}

// The three are closed together because FormClose() and FormHide() look only at Table1 to learn
// whether the window has tables open.
void TOption::closeTables() {
    Table1->close();
    Anse->close();
    Oce->close();
}

// A question that is being inserted has no key yet, so no answer can belong to it.
void TOption::AnseBeforeEdit() {
    // Only Insert blocks the answer. A question in Edit already has its key, so its answers may be
    // changed before it is saved.
    if (Table1->state() != store::TableState::Insert) return;
    platform::Dialogs::current().message(kSaveQuestionFirst);
    platform::Abort();
}

// The fields are tested in the order they stand on the page and the first empty one ends the
// check: with both empty, the focus goes to the text. The test is for null, so an answer worth 0
// points can be saved.
void TOption::AnseBeforePost() {
    if (Anse->fieldByName(store::AnswerSchema::kText).isNull()) refuseEmpty(DBEdit4);
    if (Anse->fieldByName(store::AnswerSchema::kValue).isNull()) refuseEmpty(DBEdit5);
}

// Only the number and the text are required here; the time and the picture are not tested, so a
// question can be saved without them.
void TOption::Table1BeforePost() {
    if (Table1->fieldByName(store::QuestionSchema::kNumber).isNull()) refuseEmpty(DBEdit1);
    if (Table1->fieldByName(store::QuestionSchema::kText).isNull()) refuseEmpty(DBEdit3);
}

// Makes the question's fields ready to be changed. A question being inserted is left in that
// state, which AnseBeforeEdit() relies on to hold back its answers.
void TOption::editQuestion() {
    const store::TableState state = Table1->state();
    if (state != store::TableState::Edit && state != store::TableState::Insert) Table1->edit();
}

// The picked picture is stored as a bitmap whatever its kind; picking never moves the data root.
void TOption::BitBtn1Click() {
    // The file dialog may change the process's current directory, so the root is read before it
    // opens and set again before the result is looked at. That way a cancelled choice restores it
    // as well.
    const QString dataRoot = store::dataRoot();
    const std::optional<QString> picture = platform::Dialogs::current().openPicture();
    os::setCurrentDirectory(dataRoot);
    if (!picture) return;
    // Editing starts only once a picture has been chosen, so cancelling the dialog leaves the
    // question's state untouched.
    editQuestion();
    DBImage1->LoadPicture(*picture);
}

void TOption::BitBtn2Click() {
    // The field can be cleared only in a record under change. The removal becomes lasting when the
    // question is posted, and cancelling the edit drops it.
    editQuestion();
    Table1->fieldByName(store::QuestionSchema::kPicture).clear();
}
