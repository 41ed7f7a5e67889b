#include "results/results_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QPrinter>
#include <QWidget>

#include "platform/dialogs.h"
#include "platform/guarded.h"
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
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

ResultsMenu::ResultsMenu(QWidget* grid, store::Table* table)
    : QObject(grid), grid_(grid), table_(table) {
    save_ = addAction(QStringLiteral("Сохранить в файл..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                      &ResultsMenu::saveToFile);
    print_ = addAction(QStringLiteral("Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                       &ResultsMenu::print);
    diagram_ = addAction(QStringLiteral("Диаграмма баллов..."), QKeySequence(Qt::CTRL | Qt::Key_D),
                         &ResultsMenu::showDiagram);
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

ShownResults ResultsMenu::shown() const {
    return ShownResults(*table_, GradeBands::read(table_->DatabaseName()), TestName);
}

void ResultsMenu::saveToFile() {
    const std::optional<QString> path = platform::Dialogs::current().saveFile(
        exportFileFilter(), TestName + QStringLiteral(".xlsx"));
    if (!path) return;
    const WaitCursor waiting;
    exportResults(shown(), *path);
}

DiagramWindow* ResultsMenu::diagram() const { return diagramWindow_; }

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
