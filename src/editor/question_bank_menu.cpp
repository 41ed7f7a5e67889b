/*
 * Offers import, export and publishing of the current test from a context menu on the editor's
 * question page. Each handler first asks settled() whether a record is still being edited, then
 * gets a path from the user or the server from teacherServer(), and passes the folder of the test
 * called TestName to the bank or server functions. The outcome is told in a dialog. Import adds
 * its questions through the folder and not through the open tables, so it ends by refreshing them
 * and moving to the first new record.
 */
#include "editor/question_bank_menu.h"

#include <QAction>
#include <QMenu>

#include "editor/Options.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform_core/error.h"
#include "question_bank/bank_tables.h"
#include "result_server/result_server.h"
#include "result_server/test_publication.h"
#include "selection/sele.h"
#include "store/layout.h"
#include "store/table.h"

namespace {

const QString kImportFilter =
    QStringLiteral("Вопросы Moodle XML, GIFT, Aiken|*.xml;*.gift;*.txt|Все файлы|*");
const QString kExportFilter = QStringLiteral("Moodle XML|*.xml|GIFT|*.gift");
const QString kSaveFirst = QStringLiteral("Сначала сохраните или отмените изменения вопроса");
const QString kPointsTitle = QStringLiteral("Импорт вопросов");
const QString kPointsPrompt = QStringLiteral("Баллы за полностью верный ответ:");
const QString kOwnPointsPrompt = QStringLiteral(
    "Баллы за полностью верный ответ (оставьте число как есть, и у каждого вопроса будут "
    "свои баллы из файла; другое число получат все вопросы):");

// A record being inserted counts as well as one being changed: neither is in the saved test yet.
bool editing(const store::Table& table) {
    return table.state() == store::TableState::Edit || table.state() == store::TableState::Insert;
}

// One question with a scale is enough, even if the others have none.
bool givesScales(const bank::FileBank& file) {
    for (const bank::FileQuestion& question : file.questions())
        if (question.scale) return true;
    return false;
}

// What the teacher chose for the points of a fully correct answer.
struct PointsChoice {
    // Needed beside the points, because a cancelled prompt and a choice of each question's own
    // points both leave them empty.
    bool cancelled = false;
    std::optional<int> points;  // every question's; nothing: each question's own
};

// The points of a fully correct answer, asked until they are a whole number in range. Where
// the file gives each question its points, the suggested number left as it is keeps them.
PointsChoice askPoints(const bank::FileBank& file) {
    const int suggested = bank::suggestedPoints(file);
    const bool ownScales = givesScales(file);
    QString value = QString::number(suggested);
    for (;;) {
        const std::optional<QString> answer = platform::Dialogs::current().input(
            kPointsTitle, ownScales ? kOwnPointsPrompt : kPointsPrompt, value);
        if (!answer) return {true, std::nullopt};
        bool ok = false;
        // Empty text, fractions such as 2.5 and numbers too large for an int all leave ok false
        // and lead to the message below.
        const int points = answer->trimmed().toInt(&ok);
        // Must stand before the range check, which would give the suggested number to every
        // question. With 5 suggested and scales in the file, 5 keeps each question's own points
        // and 7 gives all of them 7; without scales, 5 means 5 for all.
        if (ok && points == suggested && ownScales) return {};
        if (ok && points >= 1 && points <= bank::kMaxPoints) return {false, points};
        platform::Dialogs::current().message(
            QStringLiteral("Введите целое число от 1 до %1").arg(bank::kMaxPoints));
        // The prompt reopens with the rejected text, so the user can correct it instead of typing
        // it again.
        value = *answer;
    }
}

}  // namespace

// The actions belong to this object and it belongs to the editor, so Qt deletes them all with the
// editor.
QuestionBankMenu::QuestionBankMenu(TOption& editor)
    : QObject(&editor),
      editor_(editor),
      import_(new QAction(QStringLiteral("Импорт вопросов..."), this)),
      export_(new QAction(QStringLiteral("Экспорт вопросов..."), this)),
      publish_(new QAction(QStringLiteral("Опубликовать на сервере"), this)) {
    QWidget* page = editor_.TabSheet1;
    // Qt emits customContextMenuRequested only under this policy.
    page->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(page, &QWidget::customContextMenuRequested, this, &QuestionBankMenu::showMenu);
    connect(import_, &QAction::triggered, this, platform::guarded([this] { importQuestions(); }));
    connect(export_, &QAction::triggered, this, platform::guarded([this] { exportQuestions(); }));
    connect(publish_, &QAction::triggered, this, platform::guarded([this] { publishTest(); }));
}

void QuestionBankMenu::showMenu(const QPoint& position) {
    // The actions outlive each menu, so their state is set anew at every opening. Import needs a
    // table that can be changed, the other two only an open one.
    import_->setEnabled(editor_.Table1->canModify());
    export_->setEnabled(editor_.Table1->isActive());
    publish_->setEnabled(editor_.Table1->isActive());
    QMenu menu;
    menu.addAction(import_);
    menu.addAction(export_);
    menu.addSeparator();
    menu.addAction(publish_);
    // The position comes in the page's coordinates, while exec expects those of the screen.
    menu.exec(editor_.TabSheet1->mapToGlobal(position));
}

bool QuestionBankMenu::settled() const {
    // Both tables must be out of editing; one open record in either is enough to stop the caller.
    if (!editing(*editor_.Table1) && !editing(*editor_.Anse)) return true;
    platform::Dialogs::current().message(kSaveFirst);
    return false;
}

void QuestionBankMenu::importQuestions() {
    if (!settled()) return;
    const std::optional<QString> path = platform::Dialogs::current().openFile(kImportFilter);
    if (!path) return;
    // Read before the points are asked, since the suggested number is derived from the questions.
    const bank::FileBank file = bank::readBankFile(*path, std::nullopt);
    PointsChoice choice;
    // With no questions there is nothing to ask points for; the import still runs with the default
    // choice and its summary is shown.
    if (!file.questions().empty()) {
        choice = askPoints(file);
        if (choice.cancelled) return;
    }
    // Counted before the import, as the count afterwards no longer tells where the new questions
    // begin.
    const int recordsBefore = editor_.Table1->recordCount();
    const bank::ImportResult result =
        bank::appendToTest(file, store::testFolder(TestName), choice.points);
    showAppended(recordsBefore);
    platform::Dialogs::current().message(bank::importSummary(result));
}

void QuestionBankMenu::showAppended(int recordsBefore) {
    // The refresh comes before the move, so that the new records can be reached: with 12 records
    // before, the editor goes to number 13.
    editor_.Table1->refresh();
    editor_.Anse->refresh();
    editor_.Table1->setRecordNumber(recordsBefore + 1);
}

void QuestionBankMenu::exportQuestions() {
    if (!settled()) return;
    std::optional<QString> path =
        platform::Dialogs::current().saveFile(kExportFilter, TestName + QStringLiteral(".xml"));
    if (!path) return;
    std::optional<bank::Format> format = bank::exportFormatOf(*path);
    // A name that gives no format is saved as Moodle XML, with the ending added to the whole name,
    // so "lab" would become "lab.xml".
    if (!format) {
        *path += QStringLiteral(".xml");
        format = bank::Format::MoodleXml;
    }
    const bank::ExportResult result = bank::exportTest(store::testFolder(TestName), *path, *format);
    platform::Dialogs::current().message(bank::exportSummary(result));
}

// The test as it is saved goes to the server as a new version; learners who started on the one
// before finish on it.
void QuestionBankMenu::publishTest() {
    if (!settled()) return;
    const std::optional<store::server::ServerAddress> teacher = store::server::teacherServer();
    if (!teacher) {
        platform::Dialogs::current().message(
            QStringLiteral("Тест не опубликован: в файле настроек не указан сервер результатов "
                           "([results] server = ...)"));
        return;
    }
    // Caught here so that the message says the test was not published, along with the reason.
    // Exceptions of other types leave this method.
    try {
        const qint64 version = store::server::publishFolder(*teacher, store::testFolder(TestName));
        platform::Dialogs::current().message(
            QStringLiteral("Тест «%1» опубликован на сервере (версия %2)")
                .arg(TestName)
                .arg(version));
    } catch (const platform::Error& error) {
        platform::Dialogs::current().error(QStringLiteral("Тест не опубликован: ") + error.text());
    }
}
