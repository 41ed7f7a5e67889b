// Memory of a test run after the theory page, against the main menu before it: the private
// memory (USS) of the program and of every process it started, once the theory viewer has shown
// a page with the web engine's page program, has been closed by its right arrow and the runner
// has started.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "page_view/page_view_process.h"
#include "platform/application.h"
#include "selection/sele.h"
#include "shell/program.h"
#include "testing/Teo.h"

namespace {

const QString kTest = QStringLiteral("theory");

void makeTest() {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + kTest;
    QDir().mkpath(folder);
    for (const char* table : {"Question.db", "Answer.db"})
        bench::createTable(folder, QString::fromLatin1(table));
    bench::Plain questions(folder + QStringLiteral("/Question.db"));
    questions.exec("INSERT INTO Question (Text, Number) VALUES ('Сколько будет 2+2?', 1)");
    QFile page(folder + QStringLiteral("/index.html"));
    if (!page.open(QIODevice::WriteOnly)) std::abort();
    page.write(
        "<html><head><meta charset='utf-8'><title>Теория</title></head><body>"
        "<h1>Сложение</h1><p>Два и два дают четыре.</p>"
        "<table><tr><td>2+2</td><td>4</td></tr></table></body></html>");
}

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Private pages of one process: what ending it would give back.
double privateBytes(const QString& pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return 0;
    double bytes = 0;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            bytes += line.mid(14).trimmed().split(' ').first().toDouble() * 1024;
    return bytes;
}

QString parentOf(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return QString();
    const QByteArray text = stat.readAll();
    // The fields after the command's name in brackets: state, then the parent's id.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? QString::fromLatin1(fields[1]) : QString();
}

// This process and all that descend from it.
QStringList family() {
    QStringList found = {QString::number(::getpid())};
    bool grew = true;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    while (grew) {
        grew = false;
        for (const QString& pid : all) {
            if (pid.toInt() == 0 || found.contains(pid)) continue;
            if (found.contains(parentOf(pid))) {
                found << pid;
                grew = true;
            }
        }
    }
    return found;
}

double familyBytes() {
    double bytes = 0;
    for (const QString& pid : family()) bytes += privateBytes(pid);
    return bytes;
}

// Waits for the page's title, which the page program tells once the engine has read the page.
void waitForPage(const QString& title) {
    auto* view = Test->WebBrowser1->findChild<ProcessPageView*>();
    if (!view) return;
    QEventLoop shown;
    QObject::connect(view, &ProcessPageView::titleChanged, &shown, [&](const QString& now) {
        if (now == title) shown.quit();
    });
    QTimer::singleShot(60000, &shown, &QEventLoop::quit);
    shown.exec();
}

struct Measures {
    double mainMenu = 0;
    double afterTheory = 0;
};

// The memory is measured once, for both sides from the same program.
const Measures& measures() {
    static const Measures measured = [] {
        makeTest();
        QDir::setCurrent(bench::scratchFolder());
        shell::Program program;
        program.application().mainForm()->Show();
        wait(500);
        Measures result;
        result.mainMenu = familyBytes();
        TestName = kTest;
        Test->Show();
        waitForPage(QStringLiteral("Теория"));
        const int processes = int(family().size());
        Test->rightClick();
        wait(500);
        if (processes < 2 || family().size() != 1) {
            std::fprintf(stderr, "the page program did not run, or outlived the closed viewer\n");
            std::abort();
        }
        result.afterTheory = familyBytes();
        return result;
    }();
    return measured;
}

void report(benchmark::State& state, double bytes) {
    for (auto _ : state) state.SetIterationTime(1);
    state.counters["memory"] = bytes;
}

void afterTheory(benchmark::State& state) { report(state, measures().afterTheory); }
void mainMenu(benchmark::State& state) { report(state, measures().mainMenu); }

BENCHMARK(afterTheory)->Name("theory_released_memory/layer")->UseManualTime()->Iterations(1);
BENCHMARK(mainMenu)->Name("theory_released_memory/plain")->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::chooseEventLoop();  // as the program does
    QApplication application(argc, argv);
    bench::refuseDialogs();
    bench::describePlain("theory_released_memory",
                         "the program's own private memory at its main menu, before the theory "
                         "page");
    return bench::run(argc, argv);
}
