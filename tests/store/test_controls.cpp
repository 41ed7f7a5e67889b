/*
 * Drives the data-bound controls with key presses, mouse clicks and direct calls, and checks both
 * sides of the binding: what a control shows and what the table holds. A test opens a Table in the
 * test folder, puts a DataSource over it and binds controls to that source. From then on moves,
 * edits, filters and closing of the table reach the controls, and input in a control reaches the
 * table. Message boxes are answered and recorded by the scripted dialogs, so no test waits for a
 * user. Locals are declared table first and window last, so the controls are destroyed before the
 * source and table they use.
 */
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "data_controls/data_controls.h"
#include "data_root.h"
#include "platform_core/error.h"
#include "scripted_dialogs.h"
#include "store/graphic.h"
#include "table_fixture.h"
#include "test_main.h"

using store::NavigatorButton;
using store::Table;
using store::TableState;

namespace {

// Sends each character as the text of a key event without a real key code. QTest::keyClicks
// reduces characters to Latin-1, which would lose the Cyrillic typed here, so it serves only for
// digits and Latin letters.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void click(store::DBNavigator& navigator, NavigatorButton button) {
    QTest::mouseClick(navigator.button(button), Qt::LeftButton);
}

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryDataRoot> root_;
    std::unique_ptr<testsupport::ScriptedDialogs> dialogs_;
    // Path of the folder with the four empty tables, set by init before each test.
    QString folder_;

    // A window holding the controls of a test, shown so that focus and painting behave.
    struct Window {
        QWidget widget;
        // Must stay declared after widget, whose address it takes. The widget owns the layout and
        // deletes it.
        QVBoxLayout* layout = new QVBoxLayout(&widget);
        // Makes a control as a child of the window, which owns it; the returned pointer is valid
        // as long as the Window lives. The name becomes the Qt object name.
        template <class Control>
        Control* add(const QString& name) {
            auto* control = new Control(&widget);
            control->setObjectName(name);
            layout->addWidget(control);
            return control;
        }
        void show() {
            widget.show();
            widget.activateWindow();
            // Until the window is active, setFocus only notes which control is to get the focus
            // and no focus event is delivered, so the tests wait here before they type.
            QVERIFY(QTest::qWaitForWindowActive(&widget));
        }
    };

    // Adds questions whose Number runs from 1 to count and whose texts are q1, q2 and so on, then
    // returns to the first. Record number, Number and text therefore agree, and a test can tell a
    // record by any of them.
    void openQuestions(Table& questions, int count) {
        fixture::openTable(questions, folder_, QStringLiteral("QUESTION.DB"));
        for (int i = 1; i <= count; ++i)
            fixture::addQuestion(questions, i, QStringLiteral("q%1").arg(i));
        questions.first();
    }

  private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so a row that keeps its
    // records never meets what an earlier row deleted.
    void init() {
        root_ = std::make_unique<testsupport::TemporaryDataRoot>();
        dialogs_ = std::make_unique<testsupport::ScriptedDialogs>();
        folder_ = fixture::makeTest();
    }
    // Runs after failed tests too, and takes things down in the reverse order of init.
    void cleanup() {
        dialogs_.reset();
        root_.reset();
    }

    void gridModelStaysConsistent() {
        Table results;
        fixture::openTable(results, folder_, QStringLiteral("USER.DB"));
        fixture::addResult(results, QStringLiteral("Вера"), 5,
                           QStringLiteral("2024-05-01 10:20:00"));
        fixture::addResult(results, QStringLiteral("Анна"), 7,
                           QStringLiteral("2024-05-02 11:00:00"));
        fixture::addResult(results, QStringLiteral("Борис"), 3,
                           QStringLiteral("2024-05-03 12:00:00"));
        store::DataSource source(&results);
        store::RecordModel model;
        model.setColumns({{QStringLiteral("Name"), QStringLiteral("Имя тестируемого")},
                          {QStringLiteral("DT"), QStringLiteral("Дата/Время")},
                          {QStringLiteral("Ball"), QStringLiteral("Набранные баллы"), 95}});
        model.setSource(&source);
        // The tester watches the model's signals from here on. A row added or removed without the
        // matching begin and end calls fails the test, even where the row counts below come out
        // right.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата/Время"));
        // Without an index name the records come in the order they were added, so Вера is first
        // although Анна sorts before her.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Вера"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("01.05.2024 10:20:00"));
        QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("3"));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

        results.SetIndexName(QStringLiteral("Nam"));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Анна"));
        // Of the balls 7, 3 and 5 the filter keeps 7 and 5, which leaves two rows.
        results.SetFilter(QStringLiteral("Ball >=5"));
        results.SetFiltered(true);
        QCOMPARE(model.rowCount(), 2);
        results.edit();
        results.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("Алла"));
        // The row already shows the new name although nothing has been posted: the model reads the
        // pending edit, not only saved records.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Алла"));
        results.post();
        results.remove();
        QCOMPARE(model.rowCount(), 1);
        // A ball of 9 passes the filter, so the added record appears as a row at once.
        fixture::addResult(results, QStringLiteral("Галя"), 9);
        QCOMPARE(model.rowCount(), 2);
        results.close();
        QCOMPARE(model.rowCount(), 0);
        // The file now holds three results, but Борис with his 3 is still left out: the filter
        // outlives closing and opening.
        results.open();
        QCOMPARE(model.rowCount(), 2);
    }

    void gridFollowsAndMovesTheRecord() {
        Table questions;
        openQuestions(questions, 5);
        store::DataSource source(&questions);
        Window window;
        auto* grid = window.add<store::DBGrid>(QStringLiteral("DBGrid1"));
        grid->bind(&source, {{QStringLiteral("Number"), QStringLiteral("№")},
                             {QStringLiteral("Text"), QStringLiteral("Текст"), 95}});
        window.show();
        QCOMPARE(grid->currentIndex().row(), 0);
        // Record numbers count from 1 and grid rows from 0, so record 4 is row 3 and, in the other
        // direction, row 1 is record 2.
        questions.setRecordNumber(4);
        QCOMPARE(grid->currentIndex().row(), 3);
        grid->setCurrentIndex(grid->model()->index(1, 1));
        QCOMPARE(questions.recordNumber(), 2);
        // The given width holds, and a width the user chose survives filtering.
        QCOMPARE(grid->columnWidth(1), 95);
        grid->setColumnWidth(0, 33);
        // The current record, number 2, fails this filter. Records 3, 4 and 5 remain, and the grid
        // goes to the first of them.
        questions.SetFilter(QStringLiteral("Number >= 3"));
        questions.SetFiltered(true);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->columnWidth(0), 33);
    }

    // The grid's rows are the records on screen; its scroll bar and its keys reach every record.
    void gridShowsAWindowOfManyRecords() {
        constexpr int kRecords = 120;
        Table questions;
        openQuestions(questions, kRecords);
        store::DataSource source(&questions);
        Window window;
        auto* grid = window.add<store::DBGrid>(QStringLiteral("DBGrid1"));
        grid->bind(&source, {{QStringLiteral("Text"), QStringLiteral("Текст")}});
        window.show();
        // This is the grid's own model, which holds just the rows on screen; recordModel counts
        // all 120 records. A row here is therefore an offset from topRecord, not a record number.
        const QAbstractItemModel* rows = grid->model();
        const auto shown = [&](int row) { return rows->index(row, 0).data().toString(); };
        QCOMPARE(grid->recordModel()->rowCount(), kRecords);
        QVERIFY(rows->rowCount() > 1 && rows->rowCount() < 20);
        // The number of whole rows that fit. It depends on the height the window gets, so the
        // expected positions below are computed from it instead of being fixed.
        const int page = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();

        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(questions.recordNumber(), kRecords);
        // topRecord counts from 0. With a page of 10, for example, it is 110 here: the first row
        // shows q111 and the tenth q120.
        QCOMPARE(grid->topRecord(), kRecords - page);
        QCOMPARE(shown(grid->currentIndex().row()), QStringLiteral("q%1").arg(kRecords));
        // Down on the last record has nowhere to go and leaves that record current.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(questions.recordNumber(), kRecords);
        QTest::keyClick(grid, Qt::Key_PageUp);
        QCOMPARE(questions.recordNumber(), kRecords - page);

        // The scroll bar's value is the top record counted from 0, so 50 puts q51 in the first
        // row.
        grid->verticalScrollBar()->setValue(50);
        QCOMPARE(shown(0), QStringLiteral("q51"));
        QCOMPARE(questions.recordNumber(), kRecords - page);  // scrolling leaves the record current
        // The current record is near the end of the table, outside the rows that start at q51, so
        // no row may be marked as current or selected.
        QVERIFY(!grid->currentIndex().isValid());
        QVERIFY(!grid->selectionModel()->hasSelection());
        // Row 2 under a top of 50 is record 50 + 2 + 1 = 53.
        grid->setCurrentIndex(rows->index(2, 0));
        QCOMPARE(questions.recordNumber(), 53);
        // From 53 the first two steps reach 52 and 51, which are on screen. The third reaches 50,
        // just above the window, so the grid scrolls by one row and its top goes from 50 to 49.
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(questions.recordNumber(), 50);
        QCOMPARE(grid->topRecord(), 49);

        // Record 7 lies above the window, so the grid scrolls until it is the top row, which is 6
        // counted from 0.
        questions.setRecordNumber(7);
        QCOMPARE(grid->topRecord(), 6);
        QCOMPARE(shown(grid->currentIndex().row()), QStringLiteral("q7"));
        // Records 118, 119 and 120 pass the filter, so the window shrinks to three rows and its
        // top must go back to 0.
        questions.SetFilter(QStringLiteral("Number >= 118"));
        questions.SetFiltered(true);
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(grid->topRecord(), 0);
    }

    void gridCtrlDeleteAsksFirst_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }
    void gridCtrlDeleteAsksFirst() {
        QFETCH(bool, ok);
        Table questions;
        openQuestions(questions, 3);
        store::DataSource source(&questions);
        Window window;
        auto* grid = window.add<store::DBGrid>(QStringLiteral("DBGrid1"));
        grid->bind(&source, {{QStringLiteral("Text"), QStringLiteral("Текст")}});
        window.show();
        questions.setRecordNumber(2);
        // The answer is queued before the key press because the question is asked and answered
        // inside it.
        dialogs_->willConfirm(ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs_->takeTexts(), QStringList{store::kDeleteRecordQuestion});
        QCOMPARE(questions.recordCount(), ok ? 2 : 3);
        QCOMPARE(grid->model()->rowCount(), ok ? 2 : 3);
        QTest::keyClick(grid, Qt::Key_Insert);  // no row can be added from the grid
        QCOMPARE(questions.state(), TableState::Browse);
    }

    void typingBeginsAnEdit() {
        Table questions;
        openQuestions(questions, 2);
        store::DataSource source(&questions);
        Window window;
        auto* edit = window.add<store::DBEdit>(QStringLiteral("DBEdit3"));
        auto* number = window.add<store::DBEdit>(QStringLiteral("DBEdit1"));
        auto* label = window.add<store::DBText>(QStringLiteral("DBText1"));
        edit->bind(&source, QStringLiteral("Text"));
        number->bind(&source, QStringLiteral("Number"));
        label->bind(&source, QStringLiteral("Qid"));
        window.show();
        QCOMPARE(edit->text(), QStringLiteral("q1"));
        QCOMPARE(label->text(), QStringLiteral("1"));
        edit->setFocus();
        // Drops any selection and puts the cursor behind q1, so that the typed letters are added
        // to the text instead of replacing it.
        edit->end(false);
        typeText(edit, QStringLiteral("Ёж"));
        QCOMPARE(questions.state(), TableState::Edit);
        QCOMPARE(edit->text(), QStringLiteral("q1Ёж"));
        questions.next();  // a changed record is saved by the move
        QCOMPARE(edit->text(), QStringLiteral("q2"));
        QCOMPARE(label->text(), QStringLiteral("2"));
        questions.first();
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("q1Ёж"));

        // A number box takes digits and a leading minus only, as they are typed.
        number->setFocus();
        number->selectAll();
        // The x is refused, the first minus is accepted because it leads, and the second minus is
        // refused because it comes after a digit, which leaves -12.
        QTest::keyClicks(number, QStringLiteral("x-1-2"));
        QCOMPARE(number->text(), QStringLiteral("-12"));
        // A number beyond the field's bounds fails at the save, which stays undone, the box
        // focused.
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("9999999999"));
        bool refused = false;
        // A post called from code throws to its caller, where the navigator's button would show a
        // box. The message has to name the refused number.
        try {
            questions.post();
        } catch (const platform::EDatabaseError& error) {
            refused = error.text().contains(QStringLiteral("9999999999"));
        }
        QVERIFY(refused);
        QCOMPARE(questions.state(), TableState::Edit);
        QCOMPARE(window.widget.focusWidget(), number);
        // Neither -12 nor the number that was too large has been saved, so cancelling brings back
        // the stored 1.
        questions.cancel();
        QCOMPARE(number->text(), QStringLiteral("1"));
    }

    void typingOnEmptyTableInserts() {
        Table grades;
        fixture::openTable(grades, folder_, QStringLiteral("VERIFY.DB"));
        store::DataSource source(&grades);
        Window window;
        auto* ball = window.add<store::DBEdit>(QStringLiteral("ball"));
        auto* text = window.add<store::DBMemo>(QStringLiteral("text"));
        ball->bind(&source, QStringLiteral("Ball"));
        text->bind(&source, QStringLiteral("Text"));
        window.show();
        // There is no record to edit, so the first key starts an insert; the second goes into the
        // same new record, which gives 10.
        QTest::keyClicks(ball, QStringLiteral("10"));
        QCOMPARE(grades.state(), TableState::Insert);
        QCOMPARE(ball->text(), QStringLiteral("10"));
        text->setFocus();
        typeText(text, QStringLiteral("Хорошо"));
        QTest::keyClick(text, Qt::Key_Return);
        typeText(text, QStringLiteral("весьма"));
        grades.post();
        // Reads the file through a connection of its own, so it sees only what the post saved. The
        // line break is stored as carriage return and line feed, which the query turns into a
        // slash, while the memo gives it back as a single line feed.
        QCOMPARE(fixture::rawQuery(
                     os::join(folder_, QStringLiteral("Verify.db")),
                     QStringLiteral("SELECT Ball, replace(Text, char(13, 10), '/') FROM Verify")),
                 QStringList{QStringLiteral("10|Хорошо/весьма")});
        QCOMPARE(text->toPlainText(), QStringLiteral("Хорошо\nвесьма"));
    }

    void abortBeforeEditRejectsTheKeystroke() {
        Table questions;
        openQuestions(questions, 1);
        // Abort throws out of BeforeEdit, before the table enters the edit state. The control must
        // then drop the typed character and keep showing the stored text.
        questions.BeforeEdit = [] { platform::Abort(); };
        store::DataSource source(&questions);
        Window window;
        auto* edit = window.add<store::DBEdit>(QStringLiteral("DBEdit4"));
        auto* memo = window.add<store::DBMemo>(QStringLiteral("DBMemo1"));
        edit->bind(&source, QStringLiteral("Text"));
        memo->bind(&source, QStringLiteral("Text"));
        window.show();
        typeText(edit, QStringLiteral("Я"));
        QCOMPARE(edit->text(), QStringLiteral("q1"));
        memo->setFocus();
        typeText(memo, QStringLiteral("Я"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("q1"));
        QCOMPARE(questions.state(), TableState::Browse);
        // An abort is a silent refusal: it stops the edit without a message box.
        QVERIFY(dialogs_->takeBoxes().empty());
    }

    void requiredFieldRefusalFocusesTheControl() {
        Table questions;
        openQuestions(questions, 1);
        store::DataSource source(&questions);
        Window window;
        auto* number = window.add<store::DBEdit>(QStringLiteral("DBEdit1"));
        auto* text = window.add<store::DBEdit>(QStringLiteral("DBEdit3"));
        auto* navigator = window.add<store::DBNavigator>(QStringLiteral("DBNavigator1"));
        number->bind(&source, QStringLiteral("Number"));
        text->bind(&source, QStringLiteral("Text"));
        navigator->bind(&source);
        window.show();
        click(*navigator, NavigatorButton::Insert);
        QCOMPARE(number->text(), QString());
        text->setFocus();
        typeText(text, QStringLiteral("Вопрос"));
        // Number is still empty, so the post is refused, and the navigator reports the error in a
        // box instead of letting it out of the click.
        click(*navigator, NavigatorButton::Post);
        QCOMPARE(
            dialogs_->takeBoxes(),
            std::vector{testsupport::errorBox(QStringLiteral("Field 'Number' must have a value"))});
        // The focus moves from the text box to the control bound to the missing field. The insert
        // stays open with its text, so typing 7 and posting again is enough to save the record.
        QCOMPARE(window.widget.focusWidget(), number);
        QCOMPARE(questions.state(), TableState::Insert);
        typeText(number, QStringLiteral("7"));
        click(*navigator, NavigatorButton::Post);
        QCOMPARE(questions.recordCount(), 2);
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(),
                 QStringLiteral("Вопрос"));
    }

    void navigatorDeleteAsksFirst_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }
    void navigatorDeleteAsksFirst() {
        QFETCH(bool, ok);
        Table questions;
        openQuestions(questions, 2);
        store::DataSource source(&questions);
        store::DBNavigator navigator;
        navigator.bind(&source);
        // Queued before the click, which does not return until the question has been answered.
        dialogs_->willConfirm(ok);
        click(navigator, NavigatorButton::Delete);
        QCOMPARE(dialogs_->takeTexts(), QStringList{store::kDeleteRecordQuestion});
        QCOMPARE(questions.recordCount(), ok ? 1 : 2);
        // After deleting q1 the next record, q2, becomes the current one; after Cancel the table
        // stays on q1.
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(),
                 ok ? QStringLiteral("q2") : QStringLiteral("q1"));
    }

    void navigatorButtonsFollowTheState() {
        EKZ_NEEDS_PERMISSIONS();
        Table questions;
        store::DataSource source(&questions);
        store::DBNavigator navigator;
        navigator.bind(&source);
        // Writes the state of the ten buttons as a string, one digit per button in the order of
        // the NavigatorButton values, with 1 for enabled.
        const auto enabled = [&] {
            QString flags;
            for (int i = 0; i < store::DBNavigator::kButtons; ++i)
                flags += navigator.button(NavigatorButton(i))->isEnabled() ? QLatin1Char('1')
                                                                           : QLatin1Char('0');
            return flags;
        };
        // The table is not open yet, so no button may be used.
        QCOMPARE(enabled(), QStringLiteral("0000000000"));
        openQuestions(questions, 3);
        QCOMPARE(enabled(), QStringLiteral("0011111001"));  // at the first record
        click(navigator, NavigatorButton::Last);
        // At the last record the first four flags are the mirror of those at the first record: the
        // backward moves are on and the forward ones off.
        QCOMPARE(enabled(), QStringLiteral("1100111001"));
        click(navigator, NavigatorButton::Edit);
        // While an edit is open, Post and Cancel are on, and Edit and Refresh are off.
        QCOMPARE(enabled(), QStringLiteral("1100110110"));
        click(navigator, NavigatorButton::Cancel);
        QCOMPARE(questions.state(), TableState::Browse);
        QCOMPARE(navigator.findChild<QToolButton*>(QStringLiteral("refresh")),
                 navigator.button(NavigatorButton::Refresh));
        // Hints are assigned in button order and the list may be shorter than the row of buttons;
        // the second one belongs to Prior.
        navigator.setHints(
            {QStringLiteral("К первому вопросу"), QStringLiteral("К предыдущему вопросу")});
        QCOMPARE(navigator.button(NavigatorButton::Prior)->toolTip(),
                 QStringLiteral("К предыдущему вопросу"));

        questions.close();
        // Only the folder loses its write permission, not the file, and that is enough for the
        // table to open without editing: the forward moves and Refresh are all that stay on.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
        questions.open();
        QCOMPARE(enabled(), QStringLiteral("0011000001"));
        // Gives the write permission back, since files cannot be removed from a folder that lacks
        // it.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void imageShowsAndLoadsPictures() {
        Table questions;
        openQuestions(questions, 2);
        store::DataSource source(&questions);
        Window window;
        auto* image = window.add<store::DBImage>(QStringLiteral("DBImage1"));
        image->bind(&source, QStringLiteral("Pict"));
        window.show();
        QVERIFY(image->picture().isNull());

        QImage picture(6, 4, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(root_->file(QStringLiteral("green.png"))));
        image->LoadPicture(QStringLiteral("GREEN.PNG"));  // found without regard to case
        // Loading a picture starts an edit just as typing does, and the picture stays unsaved
        // until the post.
        QCOMPARE(questions.state(), TableState::Edit);
        QVERIFY(questions.isModified());
        QCOMPARE(image->picture().size(), QSize(6, 4));
        const QByteArray stored = questions.fieldByName(QStringLiteral("Pict")).asBytes();
        // The field does not hold the PNG file itself. It holds a bitmap behind a prefix that
        // begins with the bytes 01 00; bitmapOf takes the prefix off, and the rest begins with BM,
        // the mark of a BMP file.
        QCOMPARE(stored.left(2), QByteArray("\x01\x00", 2));
        QCOMPARE(store::bitmapOf(stored).left(2), QByteArray("BM"));
        questions.post();

        root_->writeFile(QStringLiteral("broken.jpg"), "not a picture");
        // An unreadable file is refused before the record is touched: the table stays in Browse
        // and the 6 by 4 picture remains.
        QVERIFY_THROWS_EXCEPTION(platform::EInvalidGraphic,
                                 image->LoadPicture(QStringLiteral("broken.jpg")));
        QCOMPARE(questions.state(), TableState::Browse);
        QCOMPARE(image->picture().size(), QSize(6, 4));
        // The second record has no picture, so the control must clear the one it was showing.
        questions.next();
        QVERIFY(image->picture().isNull());
        // Moving back reads the picture from the saved record, which shows that its pixels
        // survived the post.
        questions.prior();
        QCOMPARE(image->picture().pixelColor(0, 0), QColor(Qt::green));
        questions.close();
        QVERIFY(image->picture().isNull());
    }
};

EKZ_TEST_MAIN(ControlsTest)
#include "test_controls.moc"
