/*
 * Drives the test editor window, Option, through its real widgets and compares the outcome with
 * the dialogs shown, the state of the window's tables and controls, and the values stored in a
 * test folder. A case builds a Fixture, puts data into the folder, shows the window, acts on it
 * and then takes the boxes that appeared. Order matters: prepared data goes in before the window
 * opens, and the reply to a dialog is queued before the action that raises it. The later cases go
 * beyond editing: one takes the entered test and looks up its result, others import and export
 * question banks.
 */
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "control.h"
#include "data_controls/data_controls.h"
#include "data_root.h"
#include "editor/Options.h"
#include "editor/question_bank_menu.h"
#include "os/os.h"
#include "platform/dialogs.h"
#include "program_world.h"
#include "results/resz.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"
#include "test_folder.h"
#include "test_main.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

using namespace Qt::StringLiterals;
using store::NavigatorButton;
using store::TableState;
using testsupport::errorBox;
using testsupport::messageBox;
using testsupport::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;
using testsupport::control;

// QTest hands the columns of a data table over as meta-types, so each of these types, used with
// addColumn and QFETCH below, has to be declared. The macro works at global scope, hence its place
// before the anonymous namespace.
Q_DECLARE_METATYPE(NavigatorButton)
Q_DECLARE_METATYPE(TableState)
Q_DECLARE_METATYPE(testsupport::ScriptedDialogs::Box)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// The boxes are compared with these texts character by character, so a change of wording in the
// editor has to be repeated here.
const QString kNoRights = u"У вас нет прав на редактирование теста. Перезапустите программу"_s;
// Expected when the answers are touched while the current question is still a new, unsaved record.
const QString kSaveQuestionFirst = u"Сначала сохраните вопрос!"_s;
// Expected from the window's own check of empty fields, which is a plain message; the
// required-field error is an error box with another text.
const QString kEmptyField = u"Найдено пустое поле!"_s;

// One character at a time, as the keyboard delivers them; keyClicks cannot send Cyrillic.
void type(QWidget* control, const QString& text) {
    // Each character travels in an event of its own, so a control that refuses input refuses it
    // once per character. An empty text sends nothing, which the rows with empty fields rely on.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

// Empties the field through a selection and a key press, so the control meets the change as user
// input and not as a text set by the program.
void erase(store::DBEdit* edit) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
}

// Goes through click(), which does nothing on a disabled button, so a test can do no more with the
// navigator than a user can.
void press(store::DBNavigator* navigator, NavigatorButton button) {
    navigator->button(button)->click();
}

// Searches the editor window only; controls of the other windows are fetched with control() and
// their own window.
store::DBEdit* dbEdit(const QString& name) { return control<store::DBEdit>(Option, name); }

store::DBNavigator* dbNavigator(const QString& name) {
    return control<store::DBNavigator>(Option, name);
}

// Gives an empty string when nothing in the editor has the focus, so a comparison with a control's
// name fails with a readable message and no null pointer is followed.
QString focused() {
    return Option->focusWidget() ? Option->focusWidget()->objectName() : QString();
}

// Keeps the order and number of the boxes but drops their texts, for cases where the wording is
// not what is being checked.
std::vector<Kind> kinds(const std::vector<ScriptedDialogs::Box>& boxes) {
    std::vector<Kind> result;
    for (const ScriptedDialogs::Box& box : boxes) result.push_back(box.kind);
    return result;
}

// A one-pixel GIF: Qt reads GIF but cannot write it.
const QByteArray kGif =
    QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// A picture dialog that, like some platforms' dialogs, leaves the process in the folder of
// the picked file.
class WanderingPictureDialog : public platform::QtDialogs {
  public:
    explicit WanderingPictureDialog(QString picture) : picture_(std::move(picture)) {}
    std::optional<QString> openPicture() override {
        // The folder changes before the path is returned, so the editor gets control back with the
        // process already somewhere else.
        os::setCurrentDirectory(QFileInfo(picture_).path());
        return picture_;
    }

  private:
    QString picture_;
};

// Pairs of caption and patterns separated by bars, with semicolons between the patterns of one
// entry. The import cases compare it whole.
const QString kBankImportFilter =
    u"Вопросы Moodle XML, GIFT, Aiken|*.xml;*.gift;*.txt|Все файлы|*"_s;

// The points box of a file that gives each question its points.
ScriptedDialogs::Box pointsBox(const QString& value) {
    // The value is the text the box opens with: the file's largest points on the first showing,
    // and the rejected text when the box is shown again.
    return {Kind::Input, u"Импорт вопросов"_s,
            u"Баллы за полностью верный ответ (оставьте число как есть, и у каждого вопроса "
            "будут свои баллы из файла; другое число получат все вопросы):"_s,
            value};
}

// Follows from importing into a test that already has a question numbered 1. The imported
// questions share the next number, 2, and one question is asked per number, so numbers 1 and 2
// give the closing count of 2 asked questions although the test then holds 3.
const QString kRealWorldSummary =
    u"Импортировано вопросов: 2. Пропущено: 2\nСтрока 91: вопросы вида «shortanswer» не "
    "импортируются\nСтрока 104: в вопросе выбирают несколько ответов, а в тесте выбирается "
    "один вариант\nИмпортированные вопросы получили номер 2: вопросы одной категории файла — "
    "один номер, из них тестируемому задаётся один\nЗа один проход теста тестируемому будет "
    "задано вопросов: 2"_s;

// Open and save dialogs share the title, so a caller gives just the kind and the filter; the
// export case spells its box out because it also has a proposed file name.
ScriptedDialogs::Box fileBox(Kind kind, const QString& filter) {
    return {kind, u"Ekzamenator"_s, filter};
}

}  // namespace

// QTest runs each private slot as a test; a slot with the same name plus _data runs first and
// supplies the rows, and the test then runs once per row. The class holds no fields, so what one
// row needs lives in its local Fixture.
class EditorTest : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ProgramWorld {
        // As a member it is created after the ProgramWorld base and destroyed before it. Its name
        // is visible in the export case, where the proposed file is "Алгебра.xml".
        TestFolder test{u"Алгебра"_s};

        // The default argument is evaluated at each call, so the page is looked up in the Option
        // window that exists then. TestName is set before Show() because the window opens the
        // tables of the test it names.
        void show(QWidget* page = control<QWidget>(Option, "TabSheet1")) {
            TestName = test.name();
            Option->Show();
            // Chosen after Show(), since the first showing opens on the grades page and most cases
            // need the questions.
            control<QTabWidget>(Option, "PageControl1")->setCurrentWidget(page);
        }
        // Question 1 "Сколько?" with the answers "Два" (2 points) and "Три" (0 points).
        int addQuestionWithAnswers() {
            // The key is returned because a case may need to compare it with the key the editor
            // shows or gives to the next question.
            const int qid = test.addQuestion(1, u"Сколько?"_s);
            test.addAnswer(qid, u"Два"_s, 2);
            test.addAnswer(qid, u"Три"_s, 0);
            return qid;
        }
    };

  private Q_SLOTS:
    void refusedWriteProbeLeavesTheWindowEmpty_data() {
        QTest::addColumn<bool>("withQuestion");
        QTest::addColumn<bool>("tableMissing");
        QTest::newRow("read-only test with questions") << true << false;
        QTest::newRow("read-only test without questions") << false << false;
        // Here the table is gone instead of being protected, so the box is an error and not the
        // message about rights.
        QTest::newRow("question table missing") << false << true;
    }
    // Opens the editor on a test it cannot write to, or one whose question table is absent, and
    // expects the same end in each row: one box, a visible window, three closed tables and a
    // question navigator that cannot insert.
    void refusedWriteProbeLeavesTheWindowEmpty() {
        EKZ_NEEDS_PERMISSIONS();
        QFETCH(bool, withQuestion);
        QFETCH(bool, tableMissing);
        Fixture fixture;
        if (withQuestion) fixture.addQuestionWithAnswers();
        if (tableMissing)
            QFile::remove(fixture.test.name() + u"/Question.db"_s);
        else
            fixture.test.makeReadOnly();

        fixture.show();
        // Taking the boxes also empties the list, so a later call returns those shown since this
        // one.
        const std::vector<ScriptedDialogs::Box> boxes = fixture.dialogs.takeBoxes();
        // Checked before boxes[0] is read: QCOMPARE leaves the function when it fails, so the
        // index below is not used on an empty list.
        QCOMPARE(boxes.size(), std::size_t(1));
        if (tableMissing)
            QCOMPARE(boxes[0].kind, Kind::Error);
        else
            QCOMPARE(boxes[0], messageBox(kNoRights));
        QVERIFY(Option->isVisible());
        QVERIFY(!Option->Table1->isActive());
        QVERIFY(!Option->Anse->isActive());
        QVERIFY(!Option->Oce->isActive());
        QCOMPARE(dbEdit("DBEdit3")->text(), QString());
        QVERIFY(!dbNavigator("DBNavigator1")->button(NavigatorButton::Insert)->isEnabled());

        // Nothing is open to take the picture away from.
        control<QPushButton>(Option, "BitBtn2")->click();
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::Error});

        Option->Close();
        QVERIFY(!Option->isVisible());
        QVERIFY(Form1->isVisible());
        // Reached in the missing-table row as well, where the folder was not made read-only.
        fixture.test.makeWritable();
    }

    // A file that is not the test's table fails to open with one box, and the window is left
    // empty, as when the question table cannot be opened at all.
    void aTableOfAnotherLayoutLeavesTheWindowEmpty_data() {
        // Covers each of the three tables, some with wholly foreign fields and some with the right
        // layout short of one field.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("missingField");  // empty: another program's table
        QTest::newRow("questions of another program") << store::kQuestionTable << QString();
        QTest::newRow("questions without Number") << store::kQuestionTable << u"Number"_s;
        QTest::newRow("answers of another program") << store::kAnswerTable << QString();
        QTest::newRow("grades without Text") << store::kGradeTable << u"Text"_s;
    }
    void aTableOfAnotherLayoutLeavesTheWindowEmpty() {
        QFETCH(QString, table);
        QFETCH(QString, missingField);
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        // Starts as the foreign layout and is replaced below when the row names a field to leave
        // out.
        std::vector<store::FieldDef> fields = TestFolder::foreignFields();
        if (!missingField.isEmpty()) {
            // The assignment copies the schema's field list, so erasing a field changes the local
            // copy and leaves the schema as it was for later rows.
            fields = store::testTable(table)->fields;
            std::erase_if(fields, [&](const auto& field) { return field.name == missingField; });
        }
        // The table is remade after the questions were added and before the window is shown, so
        // the editor meets the strange layout on its first attempt to open.
        fixture.test.remakeTable(table, fields);

        fixture.show();
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::Error});
        QVERIFY(Option->isVisible());
        // All three are expected closed whichever one was remade: a bad grade table closes the
        // questions and answers too, so no half-open test can be edited.
        QVERIFY(!Option->Table1->isActive());
        QVERIFY(!Option->Anse->isActive());
        QVERIFY(!Option->Oce->isActive());
        QCOMPARE(dbEdit("DBEdit3")->text(), QString());

        Option->Close();
        QVERIFY(Form1->isVisible());
        QVERIFY(fixture.dialogs.takeBoxes().empty());
    }

    void writeProbeWritesNothing_data() {
        QTest::addColumn<bool>("withQuestion");
        QTest::newRow("test without questions") << false;
        QTest::newRow("test with a question") << true;
    }
    // The editor finds out on opening whether it may write. The bytes of the question table are
    // compared from before the showing to after the closing, so a probe that left any trace in the
    // file, even one invisible as a record, would fail here.
    void writeProbeWritesNothing() {
        QFETCH(bool, withQuestion);
        Fixture fixture;
        if (withQuestion) fixture.addQuestionWithAnswers();
        const QByteArray before = fixture.test.fileBytes(store::kQuestionTable);

        fixture.show();
        QCOMPARE(fixture.dialogs.takeBoxes().size(), std::size_t(0));
        QCOMPARE(Option->Table1->state(), TableState::Browse);
        // A test without questions must still show none, so a record inserted by the probe may not
        // stay behind.
        QCOMPARE(Option->Table1->recordCount(), withQuestion ? 1 : 0);
        QVERIFY(Option->Anse->isActive());
        QVERIFY(Option->Oce->isActive());
        QVERIFY(dbNavigator("DBNavigator1")->button(NavigatorButton::Insert)->isEnabled());
        Option->Close();
        QCOMPARE(fixture.test.fileBytes(store::kQuestionTable), before);
        // A journal left beside the database would mean a transaction that was begun and not
        // finished.
        QVERIFY(!QFile::exists(fixture.test.name() + u"/Question.db-journal"_s));
    }

    void answersWaitForANewQuestionToBeSaved_data() {
        QTest::addColumn<int>("action");
        QTest::newRow("answer navigator's insert") << 0;
        QTest::newRow("answer navigator's edit") << 1;
        QTest::newRow("typing into the answer text") << 2;
        QTest::newRow("typing into the answer points") << 3;
    }
    // Puts the question table into Insert, then tries four ways to start on an answer. Each must
    // be refused, because an answer stores its question's key and an unsaved question has none
    // yet.
    void answersWaitForANewQuestionToBeSaved() {
        QFETCH(int, action);
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        press(dbNavigator("DBNavigator1"), NavigatorButton::Insert);
        QCOMPARE(Option->Table1->state(), TableState::Insert);

        switch (action) {
            case 0:
                press(dbNavigator("DBNavigator2"), NavigatorButton::Insert);
                break;
            case 1:
                press(dbNavigator("DBNavigator2"), NavigatorButton::Edit);
                break;
            case 2:
                type(dbEdit("DBEdit4"), u"Пять"_s);
                break;
            case 3:
                type(dbEdit("DBEdit5"), u"5"_s);
                break;
        }
        // "Пять" arrives as four key events and each is refused with its own box, giving 4
        // messages. The point value "5" is a single event and the navigator buttons are single
        // clicks, so those rows give 1.
        const QStringList expected =
            action == 2 ? QStringList(4, kSaveQuestionFirst) : QStringList{kSaveQuestionFirst};
        QCOMPARE(fixture.dialogs.takeTexts(), expected);
        // The refusal must not start an edit of the answers, nor end the insertion of the question
        // checked next.
        QCOMPARE(Option->Anse->state(), TableState::Browse);
        QCOMPARE(Option->Table1->state(), TableState::Insert);
        // Question 1 has two answers, yet the fields are empty: the answers shown belong to the
        // current question, and the new one has none.
        QCOMPARE(dbEdit("DBEdit4")->text(), QString());
        QCOMPARE(dbEdit("DBEdit5")->text(), QString());
    }

    void newAnswersTakeTheCurrentQuestionsKey_data() {
        QTest::addColumn<bool>("newQuestion");
        QTest::newRow("existing question being edited") << false;
        QTest::newRow("new question once saved") << true;
    }
    // Adds an answer in two situations, to a question that is saved but being edited again and to
    // one just saved, then checks that the stored answer carries the key of the question on
    // screen.
    void newAnswersTakeTheCurrentQuestionsKey() {
        QFETCH(bool, newQuestion);
        Fixture fixture;
        const int first = fixture.addQuestionWithAnswers();
        fixture.show();
        if (newQuestion) {
            press(dbNavigator("DBNavigator1"), NavigatorButton::Insert);
            // No key is shown until the question is posted; the Qid is assigned on saving.
            QCOMPARE(control<store::DBText>(Option, "DBText1")->text(), QString());
            type(dbEdit("DBEdit1"), u"2"_s);
            type(dbEdit("DBEdit3"), u"Где?"_s);
            press(dbNavigator("DBNavigator1"), NavigatorButton::Post);
        } else {
            // Typing alone moves the table from Browse to Edit, without the navigator's edit
            // button. The question stays unsaved while the answer is added, which is allowed
            // because it already has its key.
            type(dbEdit("DBEdit3"), u" Ещё раз."_s);
            QCOMPARE(Option->Table1->state(), TableState::Edit);
        }
        const int qid = Option->Table1->fieldByName(u"Qid"_s).asInteger();
        // The new question gets the key after the first one's; the edited question keeps its own.
        QCOMPARE(qid, newQuestion ? first + 1 : first);
        QCOMPARE(control<store::DBText>(Option, "DBText1")->text(), QString::number(qid));

        press(dbNavigator("DBNavigator2"), NavigatorButton::Insert);
        type(dbEdit("DBEdit4"), u"Везде"_s);
        type(dbEdit("DBEdit5"), u"-1"_s);
        press(dbNavigator("DBNavigator2"), NavigatorButton::Post);
        QCOMPARE(fixture.dialogs.takeBoxes().size(), std::size_t(0));
        // Saving the answer must not save or drop the pending edit of the question, so the state
        // is still Edit in that row.
        QCOMPARE(Option->Table1->state(), newQuestion ? TableState::Browse : TableState::Edit);
        // The existing question had 2 answers and now has 3; the new one has just the answer
        // entered here.
        QCOMPARE(Option->Anse->recordCount(), newQuestion ? 1 : 3);
        // The added answer is the last row of the table. Its points, checked next, are negative on
        // purpose: a wrong answer may cost points.
        QCOMPARE(fixture.test.column(store::kAnswerTable, u"Qid"_s).back().toInt(), qid);
        QCOMPARE(fixture.test.column(store::kAnswerTable, u"Value"_s).back().toInt(), -1);
    }

    // The required-field error comes before the window's own test of empty fields.
    void savingRefusesEmptyFields_data() {
        QTest::addColumn<int>("table");  // 0 question, 1 answer, 2 grade
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<ScriptedDialogs::Box>("box");
        QTest::addColumn<QString>("focus");
        // Builds the expected error from the field name, for example "Field 'Number' must have a
        // value".
        const auto required = [](const QString& field) {
            return errorBox(u"Field '%1' must have a value"_s.arg(field));
        };
        QTest::newRow("question without number") << 0 << ""
                                                 << "Что?" << required("Number") << "DBEdit1";
        // With both fields empty there is still one box, about the number: the required-field
        // error stops the save before the window's own check runs.
        QTest::newRow("question without anything") << 0 << ""
                                                   << "" << required("Number") << "DBEdit1";
        // A missing question text raises no required-field error, so here the window's own message
        // appears. The same holds for an answer's missing points below.
        QTest::newRow("question without text") << 0 << "3"
                                               << "" << messageBox(kEmptyField) << "DBEdit3";
        QTest::newRow("answer without text") << 1 << ""
                                             << "2" << required("Text") << "DBEdit4";
        QTest::newRow("answer without points") << 1 << "Да"
                                               << "" << messageBox(kEmptyField) << "DBEdit5";
        QTest::newRow("grade without bound") << 2 << ""
                                             << "Отлично" << required("Ball") << "ball";
    }
    // Inserts a record, types the two values, posts it, and expects one box, the focus on the
    // field to be filled, and the record still being inserted so that the input can be completed.
    void savingRefusesEmptyFields() {
        QFETCH(int, table);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(ScriptedDialogs::Box, box);
        QFETCH(QString, focus);
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        // The page with the tested controls has to be the current one, because a widget on a
        // hidden page does not take the keyboard focus.
        fixture.show(table == 2 ? control<QWidget>(Option, "TabSheet2")
                                : control<QWidget>(Option, "TabSheet1"));
        // Gathers what differs between the three kinds of record, so the steps below are written
        // once. The order of the array must match the numbers in the "table" column.
        struct Target {
            store::Table* table;
            store::DBNavigator* navigator;
            QWidget* first;
            QWidget* second;
        };
        const Target targets[] = {
            {Option->Table1, dbNavigator("DBNavigator1"), dbEdit("DBEdit1"), dbEdit("DBEdit3")},
            {Option->Anse, dbNavigator("DBNavigator2"), dbEdit("DBEdit4"), dbEdit("DBEdit5")},
            {Option->Oce, dbNavigator("DBNavigator3"), dbEdit("ball"),
             control<store::DBMemo>(Option, "text")}};
        const Target& target = targets[table];

        press(target.navigator, NavigatorButton::Insert);
        type(target.first, first);
        type(target.second, second);
        // The focus starts away from every control the save could point to.
        (table == 2 ? static_cast<QWidget*>(control<store::DBMemo>(Option, "text"))
                    : control<QPushButton>(Option, "BitBtn1"))
            ->setFocus();
        press(target.navigator, NavigatorButton::Post);
        QCOMPARE(fixture.dialogs.takeBoxes(), std::vector{box});
        QCOMPARE(focused(), focus);
        // A refused save keeps the record and its input; falling back to Browse would lose what
        // was typed.
        QCOMPARE(target.table->state(), TableState::Insert);
    }

    void movingSavesAChangedRecordAndDropsAnUnchangedOne_data() {
        QTest::addColumn<int>("change");  // 0 none, 1 text appended, 2 text erased
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("recordAfter");
        QTest::addColumn<TableState>("stateAfter");
        QTest::addColumn<QString>("storedText");
        // Edit was pressed but nothing changed, so moving on drops the edit silently and lands on
        // record 2.
        QTest::newRow("unchanged") << 0 << QStringList() << 2 << TableState::Browse << "Сколько?";
        QTest::newRow("changed") << 1 << QStringList() << 2 << TableState::Browse
                                 << "Сколько? Точно?";
        // Moving on tries to save first. The empty text fails the check, so the window stays on
        // record 1 in Edit and the stored text is the old one.
        QTest::newRow("changed, failing the test")
            << 2 << QStringList{kEmptyField} << 1 << TableState::Edit << "Сколько?";
    }
    // Starts an edit on the first of two questions and presses Next, with the text unchanged,
    // extended or erased, then closes the window and looks at what was stored.
    void movingSavesAChangedRecordAndDropsAnUnchangedOne() {
        QFETCH(int, change);
        QFETCH(QStringList, messages);
        QFETCH(int, recordAfter);
        QFETCH(TableState, stateAfter);
        QFETCH(QString, storedText);
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.test.addQuestion(2, u"Когда?"_s);
        const QByteArray before = fixture.test.fileBytes(store::kQuestionTable);
        fixture.show();

        press(dbNavigator("DBNavigator1"), NavigatorButton::Edit);
        if (change == 1) {
            // Puts the cursor after the existing text without selecting it, so the typed
            // characters are appended.
            dbEdit("DBEdit3")->end(false);
            type(dbEdit("DBEdit3"), u" Точно?"_s);
        }
        if (change == 2) erase(dbEdit("DBEdit3"));
        press(dbNavigator("DBNavigator1"), NavigatorButton::Next);

        QCOMPARE(fixture.dialogs.takeTexts(), messages);
        QCOMPARE(Option->Table1->recordNumber(), recordAfter);
        QCOMPARE(Option->Table1->state(), stateAfter);
        if (change == 2) QCOMPARE(focused(), u"DBEdit3"_s);
        // A record still being edited makes Close() ask about saving, so the answer "no" is queued
        // first. In the other rows nothing is pending and no answer is queued.
        if (stateAfter != TableState::Browse) fixture.dialogs.willAnswer(false);
        Option->Close();
        if (stateAfter != TableState::Browse)
            QCOMPARE(fixture.dialogs.takeTexts(), QStringList{u"Сохранить изменения?"_s});
        QCOMPARE(fixture.test.column(store::kQuestionTable, u"Text"_s).front().toString(),
                 storedText);
        // Where nothing was to be saved the file must be identical byte for byte, not merely hold
        // the same text.
        if (change != 1) QCOMPARE(fixture.test.fileBytes(store::kQuestionTable), before);
    }

    // Pictures longer than 1024 pixels on a side are stored scaled down to that, keeping their
    // shape; smaller ones as they are.
    void addStoresAnyPictureAsABitmap_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("JPEG") << "фото.jpg" << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("PNG") << "plan.png" << QSize(17, 9) << QSize(17, 9);
        QTest::newRow("icon") << "sign.ico" << QSize(16, 16) << QSize(16, 16);
        QTest::newRow("bitmap") << "old.bmp" << QSize(3, 5) << QSize(3, 5);
        QTest::newRow("GIF") << "dot.gif" << QSize(1, 1) << QSize(1, 1);
        // The longer side sets the scale: 1024 / 4000 = 0.256, and 3000 × 0.256 = 768.
        QTest::newRow("camera JPEG") << "camera.jpg" << QSize(4000, 3000) << QSize(1024, 768);
        // Here the height is the longer side: 1024 / 2000 = 0.512, and 600 × 0.512 = 307.2, stored
        // as 307.
        QTest::newRow("tall PNG") << "tall.png" << QSize(600, 2000) << QSize(307, 1024);
        // Exactly at the limit, so the picture is not scaled.
        QTest::newRow("1024 wide") << "edge.png" << QSize(1024, 10) << QSize(1024, 10);
    }
    // Adds a picture file of each format to an empty test, saves the question and reads the stored
    // value back, checking both that it is a bitmap and that it has the expected size.
    void addStoresAnyPictureAsABitmap() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QSize, stored);
        Fixture fixture;
        fixture.root.makeFolder(u"pictures"_s);
        const QString path = fixture.root.file(u"pictures/"_s + file);
        if (file.endsWith(u".gif"_s))
            fixture.root.writeFile(u"pictures/"_s + file, kGif);
        else
            writePicture(path, size.width(), size.height());
        fixture.show();

        // On a test without questions "&Add" begins the first one.
        fixture.dialogs.willOpenPicture(path);
        control<QPushButton>(Option, "BitBtn1")->click();
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::OpenPicture});
        QCOMPARE(Option->Table1->state(), TableState::Insert);
        // The picture alone counts as a change, before any field is typed into.
        QVERIFY(Option->Table1->isModified());
        QCOMPARE(control<store::DBImage>(Option, "DBImage1")->picture().size(), stored);

        // Number and text are filled in because the save would otherwise be refused.
        type(dbEdit("DBEdit1"), u"1"_s);
        type(dbEdit("DBEdit3"), u"Что на картинке?"_s);
        press(dbNavigator("DBNavigator1"), NavigatorButton::Post);
        QCOMPARE(fixture.dialogs.takeBoxes().size(), std::size_t(0));
        Option->Close();

        const QByteArray value =
            fixture.test.column(store::kQuestionTable, u"Pict"_s).front().toByteArray();
        // The stored value is 8 bytes longer than the bitmap inside it. The next check looks for
        // "BM", the signature at the start of a BMP file, whatever format was picked.
        QCOMPARE(store::bitmapOf(value).size(), value.size() - 8);
        QCOMPARE(store::bitmapOf(value).left(2), QByteArray("BM"));
        QCOMPARE(store::pictureOf(value).size(), stored);
    }

    // Picks a picture through a dialog that changes the working folder, and expects the process to
    // be back in the data root afterwards with the picture loaded.
    void pickingAPictureKeepsTheDataRoot() {
        Fixture fixture;
        fixture.root.makeFolder(u"pictures"_s);
        const QString picture = writePicture(fixture.root.file(u"pictures/a.png"_s), 2, 2);
        fixture.show();
        // install() hands back the dialogs that were in place; they are kept here and put back
        // right after the click, so the fixture's scripted dialogs serve again.
        auto scripted =
            platform::Dialogs::install(std::make_unique<WanderingPictureDialog>(picture));
        control<QPushButton>(Option, "BitBtn1")->click();
        platform::Dialogs::install(std::move(scripted));
        QCOMPARE(os::currentDirectory(), fixture.root.path());
        QCOMPARE(control<store::DBImage>(Option, "DBImage1")->picture().size(), QSize(2, 2));
    }

    void addCancelledOrUnreadableKeepsThePicture_data() {
        QTest::addColumn<QString>("picked");  // empty: the dialog is cancelled
        QTest::addColumn<TableState>("stateAfter");
        // Cancelling leaves the record alone in Browse. In the other rows a file was chosen, so
        // the table is in Edit by the time the file is refused, though the picture is unchanged.
        QTest::newRow("dialog cancelled") << QString() << TableState::Browse;
        QTest::newRow("file not a picture") << u"broken.jpg"_s << TableState::Edit;
        // Opening a pipe that nobody writes to can block forever, so this row also shows that the
        // editor refuses such a file without waiting on it.
        QTest::newRow("pipe") << u"pipe.bmp"_s << TableState::Edit;
        QTest::newRow("folder") << u"folder.bmp"_s << TableState::Edit;
    }
    void addCancelledOrUnreadableKeepsThePicture() {
        QFETCH(QString, picked);
        QFETCH(TableState, stateAfter);
        Fixture fixture;
        const QByteArray picture = store::graphicValue(QImage(QSize(6, 4), QImage::Format_RGB32));
        fixture.test.addQuestion(1, u"Что?"_s, std::nullopt, picture);
        fixture.root.writeFile(u"broken.jpg"_s, "not a picture");
        fixture.root.makePipe(u"pipe.bmp"_s);
        fixture.root.makeFolder(u"folder.bmp"_s);
        fixture.show();

        // An empty optional stands for the cancelled dialog; otherwise the name is resolved inside
        // the data root.
        fixture.dialogs.willOpenPicture(
            picked.isEmpty() ? std::nullopt : std::optional(fixture.root.file(picked)));
        control<QPushButton>(Option, "BitBtn1")->click();
        const std::vector<Kind> expected = picked.isEmpty()
                                               ? std::vector{Kind::OpenPicture}
                                               : std::vector{Kind::OpenPicture, Kind::Error};
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), expected);
        QCOMPARE(Option->Table1->state(), stateAfter);
        // Both the field's bytes and the picture on screen are compared, since either could change
        // without the other.
        QCOMPARE(Option->Table1->fieldByName(u"Pict"_s).asBytes(), picture);
        QCOMPARE(control<store::DBImage>(Option, "DBImage1")->picture().size(), QSize(6, 4));
    }

    void delClearsThePictureWithoutAsking_data() {
        QTest::addColumn<NavigatorButton>("then");
        QTest::addColumn<bool>("keptAfter");
        QTest::newRow("saved") << NavigatorButton::Post << false;
        QTest::newRow("cancelled") << NavigatorButton::Cancel << true;
    }
    // Removes the picture with one click, then posts or cancels the record. The removal is an
    // ordinary pending edit, so Cancel brings the picture back and Post makes the loss lasting.
    void delClearsThePictureWithoutAsking() {
        QFETCH(NavigatorButton, then);
        QFETCH(bool, keptAfter);
        Fixture fixture;
        const QByteArray picture = store::graphicValue(QImage(QSize(6, 4), QImage::Format_RGB32));
        fixture.test.addQuestion(1, u"Что?"_s, std::nullopt, picture);
        fixture.show();

        control<QPushButton>(Option, "BitBtn2")->click();
        QCOMPARE(fixture.dialogs.takeBoxes().size(), std::size_t(0));
        // The button starts the edit by itself; the navigator's edit button was not pressed.
        QCOMPARE(Option->Table1->state(), TableState::Edit);
        QVERIFY(Option->Table1->fieldByName(u"Pict"_s).isNull());
        QVERIFY(control<store::DBImage>(Option, "DBImage1")->picture().isNull());

        press(dbNavigator("DBNavigator1"), then);
        QCOMPARE(control<store::DBImage>(Option, "DBImage1")->picture().isNull(), !keptAfter);
        Option->Close();
        // Read after closing, so this is the stored value. A null field converts to an empty byte
        // array, which is what the saved row expects.
        const QVariant stored = fixture.test.column(store::kQuestionTable, u"Pict"_s).front();
        QCOMPARE(stored.toByteArray(), keptAfter ? picture : QByteArray());
    }

    void deletingAQuestionAsksAndKeepsItsAnswers_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("confirmed") << true;
        QTest::newRow("refused") << false;
    }
    // Answers the confirmation with yes or no and counts the questions left. The two answers stay
    // in their table in both rows: deleting a question does not cascade to them.
    void deletingAQuestionAsksAndKeepsItsAnswers() {
        QFETCH(bool, ok);
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        fixture.dialogs.willConfirm(ok);
        press(dbNavigator("DBNavigator1"), NavigatorButton::Delete);
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::Confirm});
        QCOMPARE(Option->Table1->recordCount(), ok ? 0 : 1);
        Option->Close();
        QCOMPARE(fixture.test.column(store::kAnswerTable, u"Text"_s).size(), std::size_t(2));
    }

    void navigatorHints_data() {
        QTest::addColumn<QString>("navigator");
        QTest::addColumn<QStringList>("hints");
        // The hints stand in the order of the NavigatorButton values and are compared exactly,
        // down to the double space in the third one.
        QTest::newRow("questions") << "DBNavigator1"
                                   << QStringList{"К первому вопросу",
                                                  "К предыдущему вопросу",
                                                  "К Следующему  вопросу",
                                                  "Последний вопрос",
                                                  "Вставить вопрос",
                                                  "Удалить вопрос",
                                                  "Редактировать вопрос",
                                                  "Сохранить",
                                                  "Отменить",
                                                  "Обновить"};
        QTest::newRow("answers")
            << "DBNavigator2"
            << QStringList{"К первому варианту ответа",    "К предыдущему варианту ответа",
                           "Следующий вариант ответа",     "Последний вариант ответа",
                           "Вставить вариант ответа",      "Удалить вариант ответа",
                           "Редактировать вариант ответа", "Сохранить изменения",
                           "Отменить изменения",           "Обновить"};
        QTest::newRow("grades") << "DBNavigator3"
                                << QStringList{"К первой оценке",      "К предыдущей оценке",
                                               "Следующая оценка",     "Последняя оценка",
                                               "Вставить оценку",      "Удалить оценку",
                                               "Редактировать оценку", "Сохранить изменения",
                                               "Отменить изменения",   "Обновить"};
    }
    // Needs no showing of the window: the hints are there as soon as it exists. The loop visits
    // the navigator's buttons by number, so a missing or extra button shows up as a list of
    // another length.
    void navigatorHints() {
        QFETCH(QString, navigator);
        QFETCH(QStringList, hints);
        Fixture fixture;
        auto* found = Option->findChild<store::DBNavigator*>(navigator);
        QVERIFY(found);
        QStringList shown;
        for (int button = 0; button < store::DBNavigator::kButtons; ++button)
            shown << found->button(NavigatorButton(button))->toolTip();
        QCOMPARE(shown, hints);
    }

    // Calls Show() directly, because the fixture's show() would pick a page itself and hide which
    // one the window opens on. After a page change, closing and showing again must bring that page
    // back.
    void firstShowingOpensOnTheGradesPageThenOnTheLastOne() {
        Fixture fixture;
        TestName = fixture.test.name();
        Option->Show();
        QCOMPARE(control<QTabWidget>(Option, "PageControl1")->currentWidget(),
                 control<QWidget>(Option, "TabSheet2"));
        QCOMPARE(control<QTabWidget>(Option, "PageControl1")->tabText(1), u"&Оценки теста"_s);
        control<QTabWidget>(Option, "PageControl1")
            ->setCurrentWidget(control<QWidget>(Option, "TabSheet1"));
        Option->Close();
        Option->Show();
        QCOMPARE(control<QTabWidget>(Option, "PageControl1")->currentWidget(),
                 control<QWidget>(Option, "TabSheet1"));
    }

    // Closing with unsaved input asks whether to keep it; the program's ending drops it.
    void closingAsksAboutUnsavedInput_data() {
        QTest::addColumn<bool>("byClose");
        // True is "yes", false is "no", and an empty optional is "cancel".
        QTest::addColumn<std::optional<bool>>("save");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        // One "yes" saves both tables: the question's text and the answer's text each gain the
        // typed marks.
        QTest::newRow("Да") << true << std::optional(true) << true << u"Сколько?!!!"_s
                            << u"Два!!!"_s;
        QTest::newRow("Нет") << true << std::optional(false) << true << u"Сколько?"_s << u"Два"_s;
        QTest::newRow("Отмена") << true << std::optional<bool>() << false << u"Сколько?"_s
                                << u"Два"_s;
        // No question is asked on this path, so the "save" value of the row goes unused.
        QTest::newRow("hidden as the program ends")
            << false << std::optional<bool>() << true << u"Сколько?"_s << u"Два"_s;
    }
    // Leaves unsaved input in the question and in the answer at the same time, then closes or
    // hides the window and compares both stored texts, the windows visible and the state of the
    // tables.
    void closingAsksAboutUnsavedInput() {
        QFETCH(bool, byClose);
        QFETCH(std::optional<bool>, save);
        QFETCH(bool, closed);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        dbEdit("DBEdit3")->end(false);
        type(dbEdit("DBEdit3"), u"!!!"_s);
        dbEdit("DBEdit4")->end(false);
        type(dbEdit("DBEdit4"), u"!!!"_s);
        if (byClose) {
            fixture.dialogs.willAnswer(save);
            Option->close();  // as the close box does
            // Two tables have pending input, yet the question is asked once.
            QCOMPARE(fixture.dialogs.takeTexts(), QStringList{u"Сохранить изменения?"_s});
        } else {
            Option->Hide();
        }
        QCOMPARE(Option->isVisible(), !closed);
        // The main window is visible exactly when the editor is not, so "cancel" must leave the
        // editor up and the main window hidden.
        QCOMPARE(Form1->isVisible(), closed);
        for (store::Table* table : {Option->Table1, Option->Anse, Option->Oce})
            QCOMPARE(table->isActive(), !closed);
        QCOMPARE(fixture.test.column(store::kQuestionTable, u"Text"_s).front().toString(),
                 question);
        QCOMPARE(fixture.test.column(store::kAnswerTable, u"Text"_s).front().toString(), answer);
        // After "cancel" the edit is still open and can be continued.
        if (!closed) QCOMPARE(Option->Table1->state(), TableState::Edit);
    }

    // A teacher fills an empty test in the editor; a learner takes it; the result is listed.
    void enteredTestIsTakenAndItsResultListed() {
        Fixture fixture;
        const QString picture = writePicture(fixture.root.file(u"рисунок.jpg"_s), 30, 20);
        fixture.show();
        press(dbNavigator("DBNavigator1"), NavigatorButton::Insert);
        type(dbEdit("DBEdit1"), u"1"_s);
        type(dbEdit("DBEdit3"), u"Сколько будет 2+2?"_s);
        fixture.dialogs.willOpenPicture(picture);
        control<QPushButton>(Option, "BitBtn1")->click();
        press(dbNavigator("DBNavigator1"), NavigatorButton::Post);
        // The right answer "4" is worth 3 points and the wrong "5" is worth 0; the result below
        // depends on these values.
        for (const auto& [variant, points] : {std::pair{u"4"_s, u"3"_s}, {u"5"_s, u"0"_s}}) {
            press(dbNavigator("DBNavigator2"), NavigatorButton::Insert);
            type(dbEdit("DBEdit4"), variant);
            type(dbEdit("DBEdit5"), points);
            press(dbNavigator("DBNavigator2"), NavigatorButton::Post);
        }
        control<QTabWidget>(Option, "PageControl1")
            ->setCurrentWidget(control<QWidget>(Option, "TabSheet2"));
        for (const auto& [bound, band] : {std::pair{u"2"_s, u"Плохо"_s}, {u"5"_s, u"Хорошо"_s}}) {
            press(dbNavigator("DBNavigator3"), NavigatorButton::Insert);
            type(dbEdit("ball"), bound);
            type(control<store::DBMemo>(Option, "text"), band);
            press(dbNavigator("DBNavigator3"), NavigatorButton::Post);
        }
        // The picture dialog is the one box raised during the whole entry, so none of the saves
        // was refused.
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::OpenPicture});
        Option->Close();

        tester->Show();
        QCOMPARE(control<store::DBText>(tester, "DBText1")->text(), u"Сколько будет 2+2?"_s);
        QVERIFY(control<QPushButton>(tester, "ImaButton")->isEnabled());
        // Queued before the click because the single question ends the test, and the name is asked
        // for at once, after a message.
        fixture.dialogs.willInput(u"Анна"_s);
        // The answer button is found by its caption, so the case does not depend on where the
        // variant is placed.
        for (QPushButton* button : tester->findChildren<QPushButton*>())
            if (button->objectName().startsWith(u"SpeedButton"_s) && button->text() == u"4"_s)
                button->click();
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()),
                 (std::vector<Kind>{Kind::Message, Kind::Input}));
        // The score 3 is above the bound 2 and within the bound 5, so it gets the text entered
        // with 5: a bound is the top of its band.
        QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), u"Хорошо"_s);
        rezult->Close();

        Res->Show();
        control<QComboBox>(Res, "ComboBox1")->setCurrentIndex(2);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the signal is sent by hand.
        Q_EMIT control<QComboBox>(Res, "ComboBox1")->activated(2);
        QTest::keyClicks(control<QLineEdit>(Res, "Edit1"), u"3"_s);
        const QAbstractItemModel* grid = control<store::DBGrid>(Res, "DBGrid1")->model();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->data(grid->index(0, 0)).toString(), u"Анна"_s);
        QCOMPARE(grid->data(grid->index(0, 2)).toString(), u"3"_s);
        // The character is added to the "3" already in the field, making "34", which matches no
        // result.
        QTest::keyClicks(control<QLineEdit>(Res, "Edit1"), u"4"_s);
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(fixture.dialogs.takeBoxes().size(), std::size_t(0));
    }

    // The context menu of the question page: the points box starts at the file's largest
    // scale, and another number there applies to every question; the editor then shows the
    // first question added with its answers, and the summary names what was skipped.
    void bankImportShowsTheImportedQuestions() {
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        QCOMPARE(control<QWidget>(Option, "TabSheet1")->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(Option->BankMenu->importAction()->text(), u"Импорт вопросов..."_s);
        QCOMPARE(Option->BankMenu->exportAction()->text(), u"Экспорт вопросов..."_s);
        fixture.dialogs.willOpenFile(testsupport::fixtureFile(u"banks/real_world.xml"_s));
        fixture.dialogs.willInput(u"3"_s);
        // Triggers the action directly, without opening the menu, so the dialogs come up within
        // this call and must already be scripted.
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(
            fixture.dialogs.takeBoxes(),
            (std::vector<ScriptedDialogs::Box>{fileBox(Kind::OpenFile, kBankImportFilter),
                                               pointsBox(u"2"_s), messageBox(kRealWorldSummary)}));
        // One question was there and two were imported.
        QCOMPARE(fixture.test.column(store::kQuestionTable, u"Qid"_s).size(), std::size_t(3));
        QCOMPARE(Option->Table1->recordNumber(), 2);
        QCOMPARE(dbEdit("DBEdit3")->text(), u"Чему равна сумма углов треугольника?"_s);
        QCOMPARE(dbEdit("DBEdit1")->text(), u"2"_s);
        QVERIFY(!control<store::DBImage>(Option, "DBImage1")->picture().isNull());
        QCOMPARE(Option->Anse->recordCount(), 3);
        QCOMPARE(dbEdit("DBEdit4")->text(), u"180°"_s);
        // The box offered 2 and was answered with 3, so the full answer is now worth 3.
        QCOMPARE(dbEdit("DBEdit5")->text(), u"3"_s);
        QCOMPARE(fixture.test.column(store::kAnswerTable, u"Value"_s).back().toInt(), 0);
    }

    // The points box left as it is keeps each question's own points from the file.
    void bankImportKeepsEachQuestionsPoints() {
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        fixture.dialogs.willOpenFile(testsupport::fixtureFile(u"banks/real_world.xml"_s));
        // Equal to the number the box opens with, which counts as leaving it alone: 2 is not
        // imposed on the question worth 1, as the last two values below show.
        fixture.dialogs.willInput(u"2"_s);
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(
            fixture.dialogs.takeBoxes(),
            (std::vector<ScriptedDialogs::Box>{fileBox(Kind::OpenFile, kBankImportFilter),
                                               pointsBox(u"2"_s), messageBox(kRealWorldSummary)}));
        std::vector<int> values;
        for (const QVariant& value : fixture.test.column(store::kAnswerTable, u"Value"_s))
            values.push_back(value.toInt());
        // 2, 0, 0 of the test; 2, 0, −1 of a question worth 2; 1, 0 of one worth 1.
        QCOMPARE(values, (std::vector<int>{2, 0, 2, 0, -1, 1, 0}));
    }

    // A points box answered wrongly asks again; Cancel there writes nothing, and so do a file
    // that cannot be read and unsaved input in the editor.
    void bankImportThatWritesNothing() {
        // Tries three imports that must fail at different stages: at the points box, while reading
        // the file, and before any dialog. The number of questions is checked once, after all
        // three.
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        fixture.dialogs.willOpenFile(testsupport::fixtureFile(u"banks/real_world.xml"_s));
        fixture.dialogs.willInput(u"много"_s);
        // Two replies are queued for one import: the text that is not a number, then Cancel. The
        // second box opens with the rejected text so that it can be corrected.
        fixture.dialogs.willInput(std::nullopt);
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 (std::vector<ScriptedDialogs::Box>{
                     fileBox(Kind::OpenFile, kBankImportFilter), pointsBox(u"2"_s),
                     messageBox(u"Введите целое число от 1 до 1000000"_s), pointsBox(u"много"_s)}));

        fixture.dialogs.willOpenFile(testsupport::fixtureFile(u"banks/broken.xml"_s));
        // The reading error comes straight after the file dialog; the points box is not reached.
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 (std::vector<ScriptedDialogs::Box>{
                     fileBox(Kind::OpenFile, kBankImportFilter),
                     errorBox(u"Строка 8: нарушена разметка XML (столбец 59). Ничего не "
                              "импортировано."_s)}));

        // With an edit pending the import stops before the file dialog, so no file is scripted.
        // The edit itself must survive the refusal.
        Option->Table1->edit();
        Option->Table1->fieldByName(u"Text"_s).setAsString(u"Правка"_s);
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(fixture.dialogs.takeTexts(),
                 QStringList{u"Сначала сохраните или отмените изменения вопроса"_s});
        QCOMPARE(Option->Table1->state(), TableState::Edit);
        Option->Table1->cancel();
        QCOMPARE(fixture.test.column(store::kQuestionTable, u"Qid"_s).size(), std::size_t(1));
    }

    // Exports the one question and checks the dialog, the closing message and the file on disk.
    void bankExportWritesTheFileAndReports() {
        Fixture fixture;
        fixture.addQuestionWithAnswers();
        fixture.show();
        // The name is given without an extension, while the file is opened below as "вопросы.xml":
        // the export adds the extension.
        fixture.dialogs.willSaveFile(fixture.root.file(u"вопросы"_s));
        Option->BankMenu->exportAction()->trigger();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 (std::vector<ScriptedDialogs::Box>{
                     {Kind::SaveFile, u"Ekzamenator"_s, u"Moodle XML|*.xml|GIFT|*.gift"_s,
                      u"Алгебра.xml"_s},
                     messageBox(u"Выгружено вопросов: 1"_s)}));
        QFile file(fixture.root.file(u"вопросы.xml"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<text>Сколько?</text>"));
    }
};

// Q_OBJECT is used in a class defined in a source file, so the code moc generates for it is
// included right after this line, where the class is already complete.
EKZ_TEST_MAIN(EditorTest)
#include "test_editor.moc"
