// A large description in the selection window's shown description box: a file of rich text
// whose one paragraph alternates plain and bold words, side by side with its plain text loaded
// into the same box. Both sides end when the box has laid out and painted what it shows.
#include <QApplication>
#include <QFile>
#include <QTextEdit>

#include "bench_support.h"
#include "platform/application.h"
#include "platform_core/rich_text.h"
#include "selection/sele.h"
#include "shell/program.h"

namespace {

constexpr qsizetype kFileBytes = 1 << 20;

QString filePath(const char* name) {
    return bench::scratchFolder() + QLatin1Char('/') + QLatin1String(name);
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) std::abort();
}

// The rich text file and the plain text file with the same words, made once per run.
void generate() {
    static bool done = false;
    if (done) return;
    done = true;
    // "проверка " in cp1251 escapes, as word processors write Cyrillic.
    const QByteArray word = "\\'ef\\'f0\\'ee\\'e2\\'e5\\'f0\\'ea\\'e0 ";
    const QByteArray plainWord = QStringLiteral("проверка ").toUtf8();
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 ";
    QByteArray plain;
    for (int run = 0; rtf.size() < kFileBytes; ++run) {
        rtf += run % 2 ? "{\\b " + word + '}' : word;
        plain += plainWord;
    }
    rtf += "\\par}";
    writeFile(filePath("many-runs.rtf"), rtf);
    writeFile(filePath("many-runs.txt"), plain);
}

// The program with the selection window shown, as when a test is clicked.
struct Window {
    shell::Program program;
    Window() {
        generate();
        promt->Show();
    }
    static void load(const char* name) {
        platform::loadRichText(*promt->Text->document(), filePath(name));
        promt->Text->viewport()->repaint();
        QApplication::processEvents();
    }
};

void loadLayer(benchmark::State& state) {
    Window window;
    for (auto _ : state) Window::load("many-runs.rtf");
}

void loadPlain(benchmark::State& state) {
    Window window;
    for (auto _ : state) Window::load("many-runs.txt");
}

BENCHMARK(loadLayer)->Name("rtf_load/layer")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(loadPlain)->Name("rtf_load/plain")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::chooseEventLoop();  // as the program does
    QApplication application(argc, argv);
    bench::describePlain("rtf_load",
                         "the same words as plain text loaded into the same box, laid out and "
                         "painted");
    return bench::run(argc, argv);
}
