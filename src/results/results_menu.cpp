/*
 * Hangs the actions of the results grid on the grid widget itself and carries out what each one
 * asks for. A trigger passes through one guarded lambda to a private method, which reads the
 * shared table as it stands at that moment. Saving, printing and the diagram all start from the
 * same snapshot made by shown(), while answers and analysis read the table directly. The three
 * result windows are made on first use and refilled afterwards.
 */
#include "results/results_menu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGuiApplication>
#include <QPrinter>
#include <QWidget>

#include "item_analysis/analysis_source.h"
#include "item_analysis/answer_sheet.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "result_server/result_server.h"
#include "result_server/waiting_pcs.h"
#include "results/answer_windows.h"
#include "results/results_print.h"
#include "results/score_diagram.h"
#include "results_export/result_export.h"
#include "results_export/shown_results.h"
#include "selection/sele.h"
#include "store/table.h"

namespace results {
namespace {

// A long list takes a while to save or count: the wait cursor shows it until the work ends.
class WaitCursor {
  public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the
    // restore to the destructor keeps that balance when the work throws.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and unbalance the stack.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The grid becomes the QObject parent, so the menu is deleted with it and the creator need not
// keep a pointer. The table is only borrowed and must live as long as an action can be triggered.
ResultsMenu::ResultsMenu(QWidget* grid, store::Table* table)
    : QObject(grid), grid_(grid), table_(table) {
    save_ = addAction(QStringLiteral("Сохранить в файл..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                      &ResultsMenu::saveToFile);
    print_ = addAction(QStringLiteral("Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                       &ResultsMenu::print);
    diagram_ = addAction(QStringLiteral("Диаграмма баллов..."), QKeySequence(Qt::CTRL | Qt::Key_D),
                         &ResultsMenu::showDiagram);
    answers_ = addAction(QStringLiteral("Ответы ученика..."), QKeySequence(Qt::Key_Return),
                         &ResultsMenu::showAnswers);
    // Enter opens the answers only where the grid has the focus: in the filter box it is a key
    // of its own.
    answers_->setShortcutContext(Qt::WidgetShortcut);
    // A grid that is not an item view has no such signal and simply goes without the double click.
    // Going through the action keeps one path for both ways of opening.
    if (auto* view = qobject_cast<QAbstractItemView*>(grid_))
        connect(view, &QAbstractItemView::doubleClicked, answers_, &QAction::trigger);
    analysis_ = addAction(QStringLiteral("Анализ вопросов..."), QKeySequence(Qt::CTRL | Qt::Key_A),
                          &ResultsMenu::showAnalysis);
    waiting_ = addAction(QStringLiteral("Неотправленные результаты классов..."), QKeySequence(),
                         &ResultsMenu::showWaitingPcs);
    // Qt builds the menu from the widget's own actions in the order they were added, so the order
    // of the calls above is the order of the items.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QAction* ResultsMenu::addAction(const QString& text, const QKeySequence& keys,
                                void (ResultsMenu::*run)()) {
    auto* action = new QAction(text, grid_);
    action->setShortcut(keys);
    // The keys work wherever the focus is in the results window.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, platform::guarded([this, run] { (this->*run)(); }));
    grid_->addAction(action);
    return action;
}

// The grade bands are read again on each call, from the folder the table points to now, so nothing
// is left over from a test shown earlier.
ShownResults ResultsMenu::shown() const {
    return ShownResults(*table_, GradeBands::read(table_->DatabaseName()), TestName);
}

void ResultsMenu::saveToFile() {
    const std::optional<QString> path = platform::Dialogs::current().saveFile(
        exportFileFilter(), TestName + QStringLiteral(".xlsx"));
    // A cancelled dialog ends here. The wait cursor is set only afterwards, so that it covers the
    // export and not the user's choice of a file.
    if (!path) return;
    const WaitCursor waiting;
    exportResults(shown(), *path);
}

DiagramWindow* ResultsMenu::diagram() const { return diagramWindow_; }

AnswersWindow* ResultsMenu::answers() const { return answersWindow_; }

AnalysisWindow* ResultsMenu::analysis() const { return analysisWindow_; }

void ResultsMenu::showAnswers() {
    if (!table_->isActive() || table_->recordNumber() == 0) return;
    // The QPointer turns null when the window is destroyed, and then a new one is made; otherwise
    // the existing window gets the new sheet.
    if (!answersWindow_) answersWindow_ = new AnswersWindow(grid_->window());
    answersWindow_->showSheet(analysis::readAnswerSheet(*table_));
}

void ResultsMenu::showAnalysis() {
    if (!table_->isActive()) return;
    if (!analysisWindow_) analysisWindow_ = new AnalysisWindow(grid_->window());
    const WaitCursor waiting;
    analysisWindow_->showAnalysis(analysis::analyseShown(*table_), TestName);
}

void ResultsMenu::showWaitingPcs() {
    platform::Dialogs& dialogs = platform::Dialogs::current();
    const std::optional<store::server::ServerAddress> teacher = store::server::teacherServer();
    if (!teacher) {
        dialogs.message(
            QStringLiteral("Сервер результатов не используется: результаты "
                           "сохраняются в папках тестов."));
        return;
    }
    const WaitCursor waiting;
    dialogs.message(store::server::waitingText(store::server::waitingPcs(*teacher)));
}

void ResultsMenu::print() {
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter(printer, TestName, grid_->window())) return;
    const WaitCursor waiting;
    printResults(shown(), printer, QDateTime::currentDateTime());
}

void ResultsMenu::showDiagram() {
    if (!diagramWindow_) diagramWindow_ = new DiagramWindow(grid_->window());
    const WaitCursor waiting;
    diagramWindow_->showResults(shown());
}

}  // namespace results
