// Memory of a test run after the theory page, against the main menu before it: the private
// memory (USS) of the program and of every process it started, once the theory viewer has shown
// a page with the web engine, has been closed by its right arrow and the runner has started.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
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
double familyBytes() {
    QStringList family = {QString::number(::getpid())};
    bool grew = true;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    while (grew) {
        grew = false;
        for (const QString& pid : all) {
            if (pid.toInt() == 0 || family.contains(pid)) continue;
            if (family.contains(parentOf(pid))) {
                family << pid;
                grew = true;
            }
        }
    }
    double bytes = 0;
    for (const QString& pid : family) bytes += privateBytes(pid);
    return bytes;
}

struct Measures {
    double mainMenu = 0;
    double afterTheory = 0;
};

// The page is shown once: the web engine cannot be loaded twice into a process.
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
        for (QWidget* view : Test->WebBrowser1->findChildren<QWidget*>()) {
            if (qstrcmp(view->metaObject()->className(), "QWebEngineView") != 0) continue;
            QEventLoop loaded;
            QObject::connect(view, SIGNAL(loadFinished(bool)), &loaded, SLOT(quit()));
            QTimer::singleShot(60000, &loaded, &QEventLoop::quit);
            loaded.exec();
        }
        Test->rightClick();
        wait(2000);  // the engine's processes end when they learn that their pages are gone
        if (!Test->WebBrowser1->findChildren<QWidget*>().isEmpty()) {
            std::fprintf(stderr, "the page view outlived the closed viewer\n");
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
    // The page engine's sandbox refuses to run as root.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    bench::refuseDialogs();
    return bench::run(argc, argv);
}
