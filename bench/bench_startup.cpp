// Start-up as whole processes: from the launch of the program to the first paint of its main
// menu, and its peak memory by then, side by side with a plain windowed program that shows the
// same picture. Both paint offscreen in the demo data root; the paint is seen in Qt's painting
// log, which both write the same way.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

// Each iteration spawns a child with its stderr on a pipe, reads the pipe until the flush line of
// the painting log arrives, then takes the time and, while the child is not yet reaped, its peak
// memory. The child is ended and reaped before the next launch. The four thin functions choose the
// program and whether a "memory" counter is set, which makes bench::run compare memory instead of
// time.
extern char** environ;

namespace {

struct Launch {
    double seconds = 0;
    double peakBytes = 0;
};

// Keeps the resolved path of the running executable up to its last slash, so /b/bench_startup
// gives /b/bare_window. The current folder plays no part.
std::string besideThisProgram(const char* name) {
    const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    return self.substr(0, self.rfind('/') + 1) + name;
}

std::vector<std::string> environment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
    // awaitFirstPaint looks for a line of this category; without it the wait would last until the
    // child ended.
    variables.emplace_back("QT_LOGGING_RULES=qt.widgets.painting=true");
    return variables;
}

// VmHWM is the high-water mark of resident memory in kB: "VmHWM: 2048 kB" gives 2048 * 1024 =
// 2097152. An unreadable file or a missing line gives 0.
double peakResidentBytes(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024;
    return 0;
}

// Waits for the line that tells that the first top-level window was painted and flushed.
bool awaitFirstPaint(int log) {
    std::string seen;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(log, chunk, sizeof chunk);
        // Zero means that no write end is left open, so the child is gone. This works only because
        // launch() closes its own write end first.
        if (got <= 0) return false;
        seen.append(chunk, size_t(got));
        if (seen.find("Flushing top level") != std::string::npos) return true;
        // The phrase has 18 characters and may be split between two reads, so the last 64 are kept
        // when the text is cut.
        if (seen.size() > 8192) seen.erase(0, seen.size() - 64);
    }
}

Launch launch(const std::string& program) {
    int log[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy that dup2 makes as its
    // stderr stays open there.
    if (::pipe2(log, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, DEMO_ROOT);
    std::vector<std::string> variables = environment();
    // These pointers lead into the strings of variables, which must stay alive and unchanged until
    // the spawn.
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", path.c_str());
        std::abort();
    }
    ::close(log[1]);
    const bool painted = awaitFirstPaint(log[0]);
    Launch result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Must come before the kill and the waitpid, since the memory figures go with the process. The
    // time is already taken, so this read is not counted.
    result.peakBytes = peakResidentBytes(pid);
    ::kill(pid, SIGTERM);
    ::close(log[0]);
    ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!painted) {
        std::fprintf(stderr, "%s ended before its first paint\n", path.c_str());
        std::abort();
    }
    return result;
}

void measure(benchmark::State& state, const char* program, bool memory) {
    const std::string path = besideThisProgram(program);
    double peak = 0;
    for (auto _ : state) {
        const Launch run = launch(path);
        state.SetIterationTime(run.seconds);
        peak += run.peakBytes;
    }
    // The counter divides the sum by the iterations: five launches of 60 MB add up to 300 MB and
    // are reported as 60 MB.
    if (memory)
        state.counters["memory"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
}

void timeLayer(benchmark::State& state) { measure(state, "ekzamenator", false); }
void timePlain(benchmark::State& state) { measure(state, "bare_window", false); }
void memoryLayer(benchmark::State& state) { measure(state, "ekzamenator", true); }
void memoryPlain(benchmark::State& state) { measure(state, "bare_window", true); }

// Manual time makes the benchmark use the seconds set in measure(). Five repetitions of five
// iterations are 25 launches for each name.
#define LAUNCHES(function, name)        \
    BENCHMARK(function)                 \
        ->Name(name)                    \
        ->UseManualTime()               \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(5)                 \
        ->Repetitions(5)

LAUNCHES(timeLayer, "startup_time/layer");
LAUNCHES(timePlain, "startup_time/plain");
LAUNCHES(memoryLayer, "startup_memory/layer");
LAUNCHES(memoryPlain, "startup_memory/plain");

}  // namespace

int main(int argc, char** argv) {
    bench::describePlain("startup_time",
                         "a bare Qt Widgets program showing the same picture, launched to its "
                         "first paint");
    bench::describePlain("startup_memory", "peak resident memory of that bare program by then");
    return bench::run(argc, argv);
}
