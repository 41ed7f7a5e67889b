/*
 * Drives the question editor's import and export menu from start to finish, with scripted answers
 * standing in for a user at the dialogs. A test queues its answers first and triggers the menu
 * action next; then it compares the boxes that appeared, in order, with the expected list. Results
 * are checked in the editor's controls, in the question table and, for export, in the written
 * file. Each test builds its own fixture, so every count starts from one existing question.
 */
#include <QAction>
#include <QFile>
#include <QLineEdit>

#include "data_root.h"
#include "editor/Options.h"
#include "editor/question_bank_menu.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/program.h"
#include "store/controls/data_controls.h"
#include "store/table.h"
#include "test_folder.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using testsupport::errorBox;
using testsupport::messageBox;
using testsupport::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

namespace {

// Label and pattern pairs separated by "|", with several patterns in a pair joined by ";".
const QString kImportFilter = u"Вопросы Moodle XML, GIFT, Aiken|*.xml;*.gift;*.txt|Все файлы|*"_s;
const QString kPointsTitle = u"Импорт вопросов"_s;
const QString kPointsPrompt = u"Баллы за полностью верный ответ:"_s;
const QString kRealWorldSummary =
    u"Импортировано вопросов: 3. Пропущено: 1\nСтрока 91: вопросы вида «shortanswer» не "
    "импортируются"_s;

// The path hangs on EKZ_FIXTURES; when it is unset the result starts at "/banks/" and the files
// are not found there.
QString bankFile(const QString& name) {
    return qEnvironmentVariable("EKZ_FIXTURES") + u"/banks/"_s + name;
}

// The value is the text already in the box when it opens, not the answer given to it.
ScriptedDialogs::Box pointsBox(const QString& value) {
    return {Kind::Input, kPointsTitle, kPointsPrompt, value};
}

ScriptedDialogs::Box fileBox(Kind kind, const QString& filter) {
    return {kind, u"Ekzamenator"_s, filter};
}

}  // namespace

class EditorBankTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built in this order and destroyed in reverse, so the data root and the
        // scripted dialogs exist before the program starts and outlast it.
        testsupport::TemporaryDataRoot root;
        ScriptedDialogs dialogs;
        shell::Program program;
        TestFolder test{u"Геометрия"_s};

        Fixture() {
            test.addAnswer(test.addQuestion(1, u"Старый вопрос"_s), u"Да"_s, 1);
            // TestName is a global, set before Show so that the editor opens with this folder's
            // name in place.
            TestName = test.name();
            Option->Show();
            Option->PageControl1->setCurrentWidget(Option->TabSheet1);
        }
        // Both answers are queued before the trigger, because the import asks for them while
        // trigger() is still running. Passing std::nullopt cancels the points box.
        void importFile(const QString& file, std::optional<QString> points) {
            dialogs.willOpenFile(bankFile(file));
            dialogs.willInput(std::move(points));
            Option->BankMenu->importAction()->trigger();
        }
        int questions() const { return int(test.column(u"Question.db"_s, u"Qid"_s).size()); }
    };

  private Q_SLOTS:
    void menuBelongsToTheQuestionPage() {
        Fixture fixture;
        QCOMPARE(Option->TabSheet1->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(Option->BankMenu->importAction()->text(), u"Импорт вопросов..."_s);
        QCOMPARE(Option->BankMenu->exportAction()->text(), u"Экспорт вопросов..."_s);
        // The second page serves as the control: it must keep Qt's default policy.
        QCOMPARE(Option->TabSheet2->contextMenuPolicy(), Qt::DefaultContextMenu);
    }

    // The points box starts at the file's scale; the editor then shows the first question added,
    // with its answers, and the summary names what was skipped.
    void importShowsTheImportedQuestions() {
        Fixture fixture;
        fixture.importFile(u"real_world.xml"_s, u"3"_s);
        QCOMPARE(
            fixture.dialogs.takeBoxes(),
            (std::vector<ScriptedDialogs::Box>{fileBox(Kind::OpenFile, kImportFilter),
                                               pointsBox(u"2"_s), messageBox(kRealWorldSummary)}));
        // One question from the fixture plus three imported make 4; the skipped one adds no row.
        QCOMPARE(fixture.questions(), 4);
        // Record 1 is the fixture's question, so the first imported one is record 2.
        QCOMPARE(Option->Table1->RecNo(), 2);
        QCOMPARE(Option->DBEdit3->text(), u"Чему равна сумма углов треугольника?"_s);
        QCOMPARE(Option->DBEdit1->text(), u"2"_s);
        QVERIFY(!Option->DBImage1->picture().isNull());
        QCOMPARE(Option->Anse->RecordCount(), 3);
        QCOMPARE(Option->DBEdit4->text(), u"180°"_s);
        QCOMPARE(Option->DBEdit5->text(), u"3"_s);
    }

    // A points box answered wrongly asks again; Cancel there writes nothing, and so does a file
    // that cannot be read or unsaved input in the editor.
    void importThatWritesNothing() {
        Fixture fixture;
        fixture.dialogs.willOpenFile(bankFile(u"real_world.xml"_s));
        fixture.dialogs.willInput(u"много"_s);
        // The second box opens with the rejected text "много" still in it, as the last expected
        // box shows.
        fixture.dialogs.willInput(std::nullopt);
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 (std::vector<ScriptedDialogs::Box>{
                     fileBox(Kind::OpenFile, kImportFilter), pointsBox(u"2"_s),
                     messageBox(u"Введите целое число от 1 до 1000000"_s), pointsBox(u"много"_s)}));

        // No points answer is queued: the file is read first, and its error ends the import before
        // points are asked for.
        fixture.dialogs.willOpenFile(bankFile(u"broken.gift"_s));
        Option->BankMenu->importAction()->trigger();
        QCOMPARE(
            fixture.dialogs.takeBoxes(),
            (std::vector<ScriptedDialogs::Box>{
                fileBox(Kind::OpenFile, kImportFilter),
                errorBox(u"Строка 3: нет закрывающей скобки «}». Ничего не импортировано."_s)}));

        Option->Table1->Edit();
        Option->Table1->FieldByName(u"Text"_s).SetAsString(u"Правка"_s);
        Option->BankMenu->importAction()->trigger();
        // The refusal is the sole text expected, so the file dialog must not open while an edit is
        // pending.
        QCOMPARE(fixture.dialogs.takeTexts(),
                 QStringList{u"Сначала сохраните или отмените изменения вопроса"_s});
        // Refusing must neither post nor cancel the edit, so the table is still in Edit.
        QCOMPARE(Option->Table1->State(), store::TableState::Edit);
        Option->Table1->Cancel();
        // Covers all three attempts above: only the fixture's question remains.
        QCOMPARE(fixture.questions(), 1);
    }

    void exportWritesTheFileAndReports() {
        Fixture fixture;
        // The name is given without a suffix; the file is then looked for as "вопросы.xml",
        // matching the first filter.
        fixture.dialogs.willSaveFile(fixture.root.file(u"вопросы"_s));
        Option->BankMenu->exportAction()->trigger();
        QCOMPARE(fixture.dialogs.takeBoxes(),
                 (std::vector<ScriptedDialogs::Box>{
                     fileBox(Kind::SaveFile, u"Moodle XML|*.xml|GIFT|*.gift"_s),
                     messageBox(u"Выгружено вопросов: 1"_s)}));
        QFile file(fixture.root.file(u"вопросы.xml"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<text>Старый вопрос</text>"));
    }
};

EKZ_TEST_MAIN(EditorBankTest)
#include "test_editor_bank.moc"
