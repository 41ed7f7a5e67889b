/*
 * Exercises the results window against real user.db files: what it lists, how sorting, filtering,
 * scrolling and deleting act on the list, and what stays when it is closed and shown again.
 * makeTest writes a test folder with its result table, the fixture's show names the test and opens
 * the window, and the tests then act through the sort box, the filter edit and the grid's keys.
 * Shown rows are read back through the grid's model, stored rows through a separate table.
 * Scripted dialogs record the message boxes, and a watch on SQLite counts the rows read from the
 * table of answers.
 */
#include <sqlite3.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>

#include "control.h"
#include "data_controls/data_controls.h"
#include "data_root.h"
#include "program_world.h"
#include "results/resz.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/attempts.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using testsupport::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;
using testsupport::control;

namespace {

store::DBGrid* resultGrid() { return control<store::DBGrid>(Res, "DBGrid1"); }

struct Result {
    QString name;
    QString time;  // as stored: yyyy-MM-dd HH:mm:ss
    int ball;
};

// Recorded in this order; names, times and points each order them differently.
const std::vector<Result> kResults = {{u"Петров"_s, u"2024-03-02 10:00:00"_s, 5},
                                      {u"Андреев"_s, u"2024-03-03 09:00:00"_s, 9},
                                      {u"Яковлев"_s, u"2024-03-01 12:00:00"_s, 3},
                                      {u"Борисов"_s, u"2024-03-04 08:30:00"_s, 7},
                                      {u"Аноним"_s, u"2024-02-28 17:45:00"_s, 4}};

// The names of kResults in the order of recording, which is the expected list wherever neither a
// sort nor a filter is in force.
const QStringList kRecorded = {u"Петров"_s, u"Андреев"_s, u"Яковлев"_s, u"Борисов"_s, u"Аноним"_s};

// A text in another form gives an invalid QDateTime.
QDateTime storedTime(const QString& text) {
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

// The result table of a test, not yet open.
class ResultTable : public store::Table {
  public:
    explicit ResultTable(const QString& testName) : Table(store::kResultTable) {
        SetDatabaseName(store::testFolder(testName));
    }
};

// A test folder whose user.db holds the given results; without indexes, when told so.
void makeTest(const QString& name, const std::vector<Result>& results, bool indexed = true) {
    // The name is a relative path, so the current directory must already be the root of the
    // program world; the fixture's base sees to that before makeTest runs.
    QDir().mkpath(name);
    ResultTable table(name);
    table.SetTableType(store::TableFormat::Paradox);
    std::vector<store::IndexDef> indexes = store::resultIndexes();
    // Keeps the first index definition and drops the rest, so a later sort by one of the dropped
    // indexes finds none.
    if (!indexed) indexes.resize(1);
    table.createTable(store::resultFields(), indexes);
    table.open();
    for (const Result& result : results) {
        // The fields are filled between insert and post, which stores the row. Posting one result
        // at a time gives the order of recording that the tests expect.
        table.insert();
        table.fieldByName(u"Name"_s).setAsString(result.name);
        table.fieldByName(u"DT"_s).setAsDateTime(storedTime(result.time));
        table.fieldByName(u"Ball"_s).setAsInteger(result.ball);
        table.post();
    }
}

// Goes through a table of its own with no index or filter set, so the answer is what the file
// holds and not what the window shows.
QStringList storedNames(const QString& testName) {
    ResultTable table(testName);
    table.open();
    QStringList names;
    for (table.first(); !table.eof(); table.next())
        names << table.fieldByName(u"Name"_s).asString();
    return names;
}

// Without a role the model is asked for its display text, so this is what the user sees, such as
// 02.03.2024 10:00:00 for a stored 2024-03-02 10:00:00.
QString cell(int row, int column) {
    QAbstractItemModel* model = resultGrid()->model();
    return model->data(model->index(row, column)).toString();
}

// The names in the grid, top to bottom.
QStringList shownNames() {
    QStringList names;
    for (int row = 0; row < resultGrid()->model()->rowCount(); ++row) names << cell(row, 0);
    return names;
}

// What a pick of the user does: the item becomes current and the box reports it.
void pick(int item) {
    control<QComboBox>(Res, "ComboBox1")->setCurrentIndex(item);
    // Qt emits activated for choices made by the user and not for setCurrentIndex, so the signal
    // is sent by hand.
    Q_EMIT control<QComboBox>(Res, "ComboBox1")->activated(item);
}

// Keys typed into the filter edit; "<" stands for backspace.
void typeFilter(const QString& keys) {
    // One key at a time, so the window reacts to each text on the way: "5xy" passes through "5",
    // "5x" and "5xy", and the last two raise an error each.
    for (const QChar key : keys) {
        if (key == u'<')
            QTest::keyClick(control<QLineEdit>(Res, "Edit1"), Qt::Key_Backspace);
        else
            QTest::keyClicks(control<QLineEdit>(Res, "Edit1"), QString(key));
    }
}

// Counts the rows that statements naming the table of answers hand over, on every connection
// opened while it lives.
class AnswerReads {
  public:
    // A connection that is already open is not watched, so the object must be created before the
    // window opens its table. The count is static and therefore starts anew here. SQLite takes the
    // callback as a plain void function but calls it with the parameters of watch, hence the cast.
    AnswerReads() {
        rows_ = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
    }
    // Connections opened in the meantime keep their trace callback, which stays valid because
    // countRow and rows_ are static.
    ~AnswerReads() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch)); }
    AnswerReads(const AnswerReads&) = delete;
    AnswerReads& operator=(const AnswerReads&) = delete;
    int rows() const { return rows_; }

  private:
    // Called by SQLite for each new connection; a result other than SQLITE_OK would make the
    // opening fail.
    static int watch(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &countRow, nullptr);
        return SQLITE_OK;
    }
    // For a row event the third argument is the statement that produced the row. The table's name
    // is looked for in the SQL text, so joins and subqueries that mention it count as well.
    static int countRow(unsigned, void*, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (QByteArray(sql).contains(store::kAttemptTable.toUtf8())) ++rows_;
        return 0;
    }
    // Static because the callbacks receive no pointer to the object; two instances alive at once
    // would share the count.
    static inline int rows_ = 0;
};

std::vector<Kind> kinds(const std::vector<ScriptedDialogs::Box>& boxes) {
    std::vector<Kind> result;
    for (const ScriptedDialogs::Box& box : boxes) result.push_back(box.kind);
    return result;
}

}  // namespace

class ResultsTest : public QObject {
    Q_OBJECT

    struct Fixture : testsupport::ProgramWorld {
        // Writes the test but leaves the window closed, so a test can still change user.db or add
        // other folders before calling show.
        explicit Fixture(const std::vector<Result>& results = kResults) {
            makeTest(u"Физика"_s, results);
        }
        void show(const QString& test = u"Физика"_s) {
            TestName = test;
            Res->Show();
        }
    };

  private Q_SLOTS:
    void firstShowingListsTheResultsAsRecorded() {
        Fixture fixture;
        fixture.show();
        // The box names the order by name while the rows stand as recorded: its first item has no
        // effect until it is picked.
        QCOMPARE(control<QComboBox>(Res, "ComboBox1")->currentText(), u"Имени"_s);
        QCOMPARE(shownNames(), kRecorded);
        const QAbstractItemModel* model = resultGrid()->model();
        QStringList titles;
        for (int column = 0; column < model->columnCount(); ++column)
            titles << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles,
                 (QStringList{u"Имя тестируемого"_s, u"Дата/Время"_s, u"Набранные баллы"_s}));
        QCOMPARE(resultGrid()->columnWidth(2), 95);
        QCOMPARE(cell(0, 1), u"02.03.2024 10:00:00"_s);
        QCOMPARE(cell(0, 2), u"5"_s);
    }

    void cellsCannotBeChangedNorRowsAdded() {
        Fixture fixture;
        fixture.show();
        QAbstractItemModel* model = resultGrid()->model();
        resultGrid()->setCurrentIndex(model->index(1, 0));
        QTest::keyClicks(resultGrid(), u"Z"_s);
        QTest::keyClick(resultGrid(), Qt::Key_Insert);
        // After a letter and Insert, these two keys try to step past the last record. The Browse
        // state checked next shows that no edit or insertion is left pending.
        QTest::keyClick(resultGrid(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(resultGrid(), Qt::Key_Down);
        QCOMPARE(Res->Table1->state(), store::TableState::Browse);
        QCOMPARE(shownNames(), kRecorded);
        QVERIFY(!(model->flags(model->index(1, 0)) & Qt::ItemIsEditable));
    }

    void sortBoxOrdersByItsIndex_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Имени") << 0
                               << QStringList{"Андреев", "Аноним", "Борисов", "Петров", "Яковлев"};
        QTest::newRow("Дате/Времени")
            << 1 << QStringList{"Аноним", "Яковлев", "Петров", "Андреев", "Борисов"};
        QTest::newRow("Набранным баллам")
            << 2 << QStringList{"Яковлев", "Аноним", "Петров", "Борисов", "Андреев"};
    }
    void sortBoxOrdersByItsIndex() {
        QFETCH(int, item);
        QFETCH(QStringList, names);
        Fixture fixture;
        fixture.show();
        // Record numbers start at 1, so 4 is Борисов in the order of recording. He moves to
        // another row in each sort, for example to the third by name, and must still be the
        // current record.
        Res->Table1->setRecordNumber(4);
        pick(item);
        QCOMPARE(shownNames(), names);
        // IndexNames runs parallel to the items of the box, so an item added to one needs its
        // entry in the other.
        QCOMPARE(Res->Table1->IndexName(), IndexNames.at(std::size_t(item)));
        QCOMPARE(Res->Table1->fieldByName(u"Name"_s).asString(), u"Борисов"_s);
    }

    void missingIndexKeepsTheOrder() {
        // The fixture would create its table with the full set of indexes, so the world is set up
        // directly here.
        testsupport::ProgramWorld world;
        makeTest(u"Старый"_s, kResults, false);
        TestName = u"Старый"_s;
        Res->Show();
        // The index for item 1 was left out, so the pick raises one error and the rows keep their
        // order.
        pick(1);
        QCOMPARE(kinds(world.dialogs.takeBoxes()), std::vector<Kind>{Kind::Error});
        QCOMPARE(shownNames(), kRecorded);
    }

    void filterShowsAtLeastTheTypedPoints_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("5, exactly 5 included")
            << "5" << 0 << QStringList{"Петров", "Андреев", "Борисов"};
        QTest::newRow("a number none reaches") << "10" << 0 << QStringList();
        QTest::newRow("a sign alone is a number not yet typed") << "-" << 0 << kRecorded;
        QTest::newRow("a sign, then a number") << "-1" << 0 << kRecorded;
        QTest::newRow("cleared") << "5<" << 0 << kRecorded;
        // An invalid text drops the filter altogether instead of keeping the last valid one: the
        // results of 3 and 4 points are back in the list.
        QTest::newRow("invalid character") << "5x" << 1 << kRecorded;
        QTest::newRow("still invalid at each key") << "5xy" << 2 << kRecorded;
        // The backspace restores "5", and the filter applies again without a second error.
        QTest::newRow("invalid character taken back")
            << "5x<" << 1 << QStringList{"Петров", "Андреев", "Борисов"};
        QTest::newRow("letters alone") << "x" << 1 << kRecorded;
    }
    void filterShowsAtLeastTheTypedPoints() {
        QFETCH(QString, keys);
        QFETCH(int, errors);
        QFETCH(QStringList, names);
        Fixture fixture;
        fixture.show();
        typeFilter(keys);
        const std::vector<ScriptedDialogs::Box> boxes = fixture.dialogs.takeBoxes();
        // One error box for each key that leaves the text invalid, and no box of another kind.
        QCOMPARE(kinds(boxes), std::vector<Kind>(std::size_t(errors), Kind::Error));
        // The box speaks of what the user sees, not of the table's fields.
        for (const ScriptedDialogs::Box& box : boxes) {
            QVERIFY2(box.text.contains(u"баллов"_s), qPrintable(box.text));
            QVERIFY2(!box.text.contains(u"Ball"_s), qPrintable(box.text));
        }
        QCOMPARE(shownNames(), names);
    }

    // The scroll bar runs over the records shown: under a filter its end is the last of them.
    void scrollRangeFollowsTheFilter() {
        std::vector<Result> many;
        for (int i = 0; i < 200; ++i)
            many.push_back({u"Ученик %1"_s.arg(i), u"2024-03-02 10:00:00"_s, i % 10});
        Fixture fixture(many);
        fixture.show();
        QScrollBar* bar = resultGrid()->verticalScrollBar();
        // The bar moves by rows, so its end is the record count less one page. Each score of i %
        // 10 occurs 20 times among 200 results, and a filter from 5 leaves 5 * 20 = 100.
        const int shownRows = bar->pageStep();
        QCOMPARE(bar->maximum(), 200 - shownRows);
        typeFilter(u"5"_s);
        QCOMPARE(Res->Table1->recordCount(), 100);
        QCoreApplication::processEvents();  // the view lays out its rows anew after an event
        QCOMPARE(bar->maximum(), 100 - shownRows);
        QTest::keyClick(resultGrid(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void orderAndFilterStayForTheNextShowing() {
        Fixture fixture;
        // Under the filter Гусев with 6 comes before Волков with 8 by points, while by name and as
        // recorded Волков would be first. The order seen later can thus only be the one by points.
        makeTest(u"Химия"_s, {{u"Волков"_s, u"2024-01-01 10:00:00"_s, 8},
                              {u"Белов"_s, u"2024-01-02 10:00:00"_s, 1},
                              {u"Гусев"_s, u"2024-01-03 10:00:00"_s, 6}});
        fixture.show();
        pick(2);
        typeFilter(u"5"_s);
        QCOMPARE(Res->Table1->Filter(), u"Ball >=5"_s);
        Res->Close();
        QVERIFY(Form1->isVisible());
        QVERIFY(!Res->Table1->isActive());

        fixture.show(u"Химия"_s);
        // On the new showing the box is back at its first item, yet the table keeps the order by
        // points and the edit keeps its text.
        QCOMPARE(control<QComboBox>(Res, "ComboBox1")->currentText(), u"Имени"_s);
        QCOMPARE(control<QLineEdit>(Res, "Edit1")->text(), u"5"_s);
        QCOMPARE(shownNames(), (QStringList{u"Гусев"_s, u"Волков"_s}));
    }

    void ctrlDeleteRemovesTheCurrentResultOnceConfirmed_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("OK") << true << QStringList{"Петров", "Яковлев", "Борисов", "Аноним"};
        QTest::newRow("Cancel") << false << kRecorded;
    }
    void ctrlDeleteRemovesTheCurrentResultOnceConfirmed() {
        QFETCH(bool, ok);
        QFETCH(QStringList, left);
        Fixture fixture;
        fixture.show();
        // Row 1 is Андреев. The cell lies in the column of points, and the key removes his whole
        // result.
        resultGrid()->setCurrentIndex(resultGrid()->model()->index(1, 2));
        // Queued before the key press, since the question is put and answered while the key is
        // handled.
        fixture.dialogs.willConfirm(ok);
        QTest::keyClick(resultGrid(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::Confirm});
        QCOMPARE(shownNames(), left);
        Res->Close();
        // Read from the file after closing, which shows that the deletion was stored, or after
        // Cancel that nothing was lost.
        QCOMPARE(storedNames(u"Физика"_s), left);
    }

    void noResultsSortAndFilterQuietly() {
        Fixture fixture(std::vector<Result>{});
        fixture.show();
        // With no records there is no current one for a sort to return to; each order and then the
        // filter must cope with that.
        for (int item : {2, 1, 0}) pick(item);
        typeFilter(u"5"_s);
        QCOMPARE(resultGrid()->model()->rowCount(), 0);
    }

    // A name far beyond the field's size, as another program may write one, is shown cut to
    // the size, so that showing and filtering stay quick.
    void anOversizedNameIsShownCutToTheFieldsSize() {
        Fixture fixture;
        {
            // Direct SQL gets around the field's size. The inner block closes this connection
            // before the window opens the same file.
            store::sqlite::Connection db(fixture.root.file(u"Физика/user.db"_s),
                                         store::sqlite::Connection::Mode::Existing);
            // The blob of 5,000,000 zero bytes becomes 10,000,000 hex digits, and each pair is
            // replaced by one letter, which makes a name of 5,000,000 characters.
            db.run(
                u"UPDATE user SET Name = replace(hex(zeroblob(5000000)), '00', 'Щ') "
                "WHERE Name = 'Андреев'"_s);
        }
        fixture.show();
        QCOMPARE(cell(1, 0), QString(40, u'Щ'));
        typeFilter(u"5"_s);
        // Петров, the altered row with its 9 points and Борисов pass the filter, so the long name
        // is still in row 1, which is record 2.
        QCOMPARE(cell(1, 0), QString(40, u'Щ'));
        Res->Table1->setRecordNumber(2);
        QCOMPARE(Res->Table1->fieldByName(u"Name"_s).asString(), QString(40, u'Щ'));
    }

    // A file of many results opens as fast as one without answers: the grid never reads them.
    void openingReadsNoAnswers() {
        Fixture fixture(std::vector<Result>{});
        {
            // The fixture starts with no results because they are recorded here together with
            // answers: five results with two answers each put ten rows into the table that must
            // stay unread.
            ResultTable table(u"Физика"_s);
            table.open();
            const std::vector<store::AttemptRow> answers = {{1, 1, 1, 2, 5}, {2, 2, {}, 0, 60}};
            for (const Result& result : kResults)
                store::recordResult(table, result.name, storedTime(result.time), result.ball,
                                    answers);
        }
        // Created after the table above has gone out of scope and before the window opens its own,
        // so the filling is not counted and the window's reading is.
        AnswerReads reads;
        fixture.show();
        pick(2);
        typeFilter(u"5"_s);
        QCOMPARE(shownNames().size(), 3);
        QCOMPARE(reads.rows(), 0);
        // The watch sees the window's own connection.
        const qint64 id = Res->Table1->fieldByName(u"ID"_s).value().toLongLong();
        // Reading the two answers of the current result over the same connection raises the count
        // to 2, so the zero before it was not due to a watch that sees nothing.
        QCOMPARE(store::attemptOf(Res->Table1->connection(), id)->size(), 2u);
        QCOMPARE(reads.rows(), 2);
    }

    void missingResultTableShowsAnEmptyGrid() {
        Fixture fixture;
        fixture.show();
        pick(2);
        Res->Close();
        // The window was closed first and its table with it, so it no longer uses the file being
        // removed.
        QFile::remove(u"Физика/user.db"_s);

        fixture.show();
        QCOMPARE(kinds(fixture.dialogs.takeBoxes()), std::vector<Kind>{Kind::Error});
        QVERIFY(Res->isVisible());
        QCOMPARE(resultGrid()->model()->rowCount(), 0);
        // When the table cannot be opened the box keeps the item picked earlier, unlike the
        // showing that succeeds, which returns it to the first.
        QCOMPARE(control<QComboBox>(Res, "ComboBox1")->currentIndex(), 2);
        // Hidden by hand, so that its being visible afterwards proves that closing the results
        // window brought it back.
        Form1->Hide();
        Res->Close();
        QVERIFY(Form1->isVisible());
    }
};

EKZ_TEST_MAIN(ResultsTest)
#include "test_results.moc"
