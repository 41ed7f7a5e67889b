// Saving a million results as the results window does (the table layer's rows in name order,
// with their grades) against a plain program that reads the same rows straight from SQLite and
// writes the same cells with libxlsxwriter in constant memory, or the same text with one
// buffered write. Both save whole or not at all, as the export does: a file written beside the
// target, put on the disk and renamed over it. The peak memory of a workbook is measured in a
// fresh process for each side, started from this program, so that neither inherits the other's
// peak nor that of the data's making; a CSV export is also timed at three sizes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "results_export/result_export.h"
#include "results_export/shown_results.h"
#include "store/connection.h"
#include "store/table.h"

namespace {

constexpr int kResults = 1000000;
struct Band {
    int bound;
    const char* title;
};
constexpr std::array<Band, 4> kBands{
    {{30, "Неудовлетворительно"}, {60, "Удовлетворительно"}, {85, "Хорошо"}, {100, "Отлично"}}};
constexpr const char* kChildFlag = "--export-child";
const char* const kTitles[] = {"Имя тестируемого", "Дата/Время", "Набранные баллы", "Оценка"};

// The results of a test folder of that many results; the child processes that measure memory
// are given the folder their parent made.
QString& dataFolder() {
    static QString folder;
    return folder;
}
QString folder() { return dataFolder(); }
QString folderOf(int results) {
    return bench::scratchFolder() + QStringLiteral("/Экзамен-%1").arg(results);
}
QString output(const char* name) {
    return bench::scratchFolder() + QStringLiteral("/") + QLatin1String(name);
}

void generate(int results = kResults) {
    dataFolder() = folderOf(results);
    static std::set<int> done;
    if (!done.insert(results).second) return;
    bench::fillResults(folder(), results, 11);
    bench::createTable(folder(), QStringLiteral("Verify.db"));
    bench::Plain plain(folder() + QStringLiteral("/Verify.db"));
    for (const Band& band : kBands) {
        sqlite3_stmt* insert = plain.prepare("INSERT INTO verify (Ball, Text) VALUES (?, ?)");
        const std::string text = std::string(band.title) + "\r\nподробности";
        sqlite3_bind_int(insert, 1, band.bound);
        sqlite3_bind_text(insert, 2, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
}

// Serves both formats: the callers differ only in the file name they pass. The table is declared
// before the object that reads it, and so outlives it.
void layerExport(const char* file) {
    store::Table table(QStringLiteral("USER.DB"));
    table.SetDatabaseName(folder());
    table.SetIndexName(QStringLiteral("Nam"));
    table.open();
    const results::ShownResults shown(table, results::GradeBands::read(folder()),
                                      QStringLiteral("Экзамен"));
    results::exportResults(shown, output(file));
}

// The rows a plain program reads: the same order, names in the Russian order as the layer
// orders them, ties broken by the key as the layer does.
class PlainRows {
  public:
    PlainRows() : plain_(folder() + QStringLiteral("/user.db")) {
        const std::string select = std::string("SELECT Name, DT, Ball FROM user ORDER BY Name ") +
                                   "COLLATE " + store::kNameCollation + ", ID";
        rows_ = plain_.prepare(select.c_str());
    }
    // Runs before plain_ is destroyed, so the statement is finalized while its connection still
    // exists.
    ~PlainRows() { sqlite3_finalize(rows_); }
    // Must have returned true before the columns are read. The text pointers last only until the
    // next call, so callers use or copy them within the row.
    bool next() { return sqlite3_step(rows_) == SQLITE_ROW; }
    const char* name() const {
        return reinterpret_cast<const char*>(sqlite3_column_text(rows_, 0));
    }
    const char* moment() const {
        return reinterpret_cast<const char*>(sqlite3_column_text(rows_, 1));
    }
    int ball() const { return sqlite3_column_int(rows_, 2); }
    // A ball above the last bound gets an empty grade.
    static const char* grade(int ball) {
        for (const Band& band : kBands)
            if (ball <= band.bound) return band.title;
        return "";
    }

  private:
    bench::Plain plain_;
    sqlite3_stmt* rows_;
};

// Reads fixed positions without checking them, so the text must have digits there. In "2024-05-01
// 10:00:00", from 5 with count 2 reads "05" and gives 5.
int number(const char* text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The written file beside the target goes on the disk, then takes the target's place.
void replaceTarget(const QByteArray& written, const char* file) {
    const int descriptor = ::open(written.constData(), O_RDONLY);
    // The flush comes before the rename; the other way round, a crash could leave the target's
    // name on data that never reached the disk.
    if (descriptor < 0 || ::fdatasync(descriptor) != 0) std::abort();
    ::close(descriptor);
    if (std::rename(written.constData(), QFile::encodeName(output(file)).constData()) != 0)
        std::abort();
}

// In the target's own folder, so the rename stays within one file system and can replace the
// target in one step.
QByteArray besideTarget(const char* file) {
    return QFile::encodeName(output(file) + QStringLiteral(".part"));
}

void plainXlsx(const char* file) {
    const QByteArray written = besideTarget(file);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(written.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Экзамен");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy hh:mm:ss");
    for (lxw_col_t column = 0; column < 4; ++column)
        worksheet_write_string(sheet, 0, column, kTitles[column], bold);
    worksheet_freeze_panes(sheet, 1, 0);
    PlainRows rows;
    size_t widest = 0;
    for (lxw_row_t row = 1; rows.next(); ++row) {
        worksheet_write_string(sheet, row, 0, rows.name(), nullptr);
        widest = std::max(widest, std::strlen(rows.name()));
        const char* t = rows.moment();
        lxw_datetime moment{number(t, 0, 4),  number(t, 5, 2),  number(t, 8, 2),
                            number(t, 11, 2), number(t, 14, 2), double(number(t, 17, 2))};
        worksheet_write_datetime(sheet, row, 1, &moment, date);
        worksheet_write_number(sheet, row, 2, rows.ball(), nullptr);
        worksheet_write_string(sheet, row, 3, PlainRows::grade(rows.ball()), nullptr);
    }
    for (lxw_col_t column = 0; column < 4; ++column)
        worksheet_set_column(sheet, column, column, double(widest / 2 + 2), nullptr);
    workbook_close(book);
    replaceTarget(written, file);
}

void plainCsv(const char* file) {
    const QByteArray written = besideTarget(file);
    std::FILE* out = std::fopen(written.constData(), "wb");
    std::string text = "\xEF\xBB\xBFИмя тестируемого;Дата/Время;Набранные баллы;Оценка\r\n";
    PlainRows rows;
    while (rows.next()) {
        const char* name = rows.name();
        const bool quote = std::strpbrk(name, ";\"\r\n") != nullptr;
        // strchr() also finds the string's closing zero, so an empty name would match without the
        // second test.
        const bool formula = std::strchr("=+-@\t\r", name[0]) != nullptr && name[0] != '\0';
        if (quote) text += '"';
        // The apostrophe makes a spreadsheet take the name as text. It goes inside the quotes:
        // =1;2 is written as "'=1;2".
        if (formula) text += '\'';
        if (!quote) text += name;
        // Runs for quoted names only and doubles each inner quote: a"b becomes "a""b".
        for (const char* c = name; quote && *c; ++c) {
            if (*c == '"') text += '"';
            text += *c;
        }
        if (quote) text += '"';
        const char* t = rows.moment();
        // Reorders the stored characters without parsing: 2024-05-01 10:00:00 becomes 01.05.2024
        // 10:00:00, with the separator after it already included.
        const char moment[] = {t[8],  t[9],  '.', t[5],  t[6],  '.', t[0],  t[1],  t[2], t[3], ' ',
                               t[11], t[12], ':', t[14], t[15], ':', t[17], t[18], ';',  '\0'};
        text += ';';
        text += moment;
        text += std::to_string(rows.ball());
        text += ';';
        text += PlainRows::grade(rows.ball());
        text += "\r\n";
        // Tested after whole rows, so a block may pass 65,536 bytes by part of a row; the rest is
        // written after the loop.
        if (text.size() > (1 << 16)) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
    // Closing hands stdio's buffer to the system; replaceTarget() can flush only what has arrived
    // there.
    std::fclose(out);
    replaceTarget(written, file);
}

QByteArray contents(const char* file) {
    QFile read(output(file));
    read.open(QIODevice::ReadOnly);
    return read.readAll();
}

// Both sides must write the same text, or the comparison says nothing.
void checkSameCsv() {
    layerExport("layer.csv");
    plainCsv("plain.csv");
    if (contents("layer.csv") != contents("plain.csv")) {
        std::fprintf(stderr, "the layer and the plain program wrote different CSV texts\n");
        std::abort();
    }
}

void xlsxLayer(benchmark::State& state) {
    generate();
    for (auto _ : state) layerExport("layer.xlsx");
}

void xlsxPlain(benchmark::State& state) {
    generate();
    for (auto _ : state) plainXlsx("plain.xlsx");
}

void csvLayer(benchmark::State& state) {
    generate();
    // A static initializer, so the comparison runs once per program however often this function is
    // called, and outside the timed loop.
    static const bool checked = (checkSameCsv(), true);
    benchmark::DoNotOptimize(checked);
    for (auto _ : state) layerExport("layer.csv");
}

void csvPlain(benchmark::State& state) {
    generate();
    for (auto _ : state) plainCsv("plain.csv");
}

// The peak resident memory of a fresh process of this program that saves the workbook on one
// side ("layer" or "plain") from the folder, as the process itself reads it at its end: the
// peak the kernel reports for a child counts the parent's memory it was started from.
double exportPeakBytes(const char* side) {
    const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    const std::string data = QFile::encodeName(folder()).toStdString();
    const std::string file = std::string(side) + "-child.xlsx";
    std::string flag = kChildFlag;
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), flag.data(),
                               const_cast<char*>(side),         const_cast<char*>(data.c_str()),
                               const_cast<char*>(file.c_str()), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
    ::close(report[1]);
    posix_spawn_file_actions_destroy(&actions);
    char text[64] = {};
    const ssize_t got = ::read(report[0], text, sizeof text - 1);
    ::close(report[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        got <= 0) {
        std::fprintf(stderr, "the %s export ended in failure\n", side);
        std::abort();
    }
    return std::atof(text);
}

// The process's own peak resident memory so far.
double ownPeakBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024;
    return 0;
}

void memory(benchmark::State& state, const char* side) {
    generate();
    double peak = 0;
    for (auto _ : state) peak += exportPeakBytes(side);
    state.counters["memory"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
}

void memoryLayer(benchmark::State& state) { memory(state, "layer"); }
void memoryPlain(benchmark::State& state) { memory(state, "plain"); }

// The export at range(0) results, for its growth.
void csvAtSize(benchmark::State& state) {
    generate(int(state.range(0)));
    for (auto _ : state) layerExport("growth.csv");
}

// Saves one side's workbook in this process: "--export-child layer|plain FOLDER FILE".
int exportChild(char** argv) {
    dataFolder() = QFile::decodeName(argv[3]);
    if (std::strcmp(argv[2], "layer") == 0)
        layerExport(argv[4]);
    else
        plainXlsx(argv[4]);
    std::printf("%.0f\n", ownPeakBytes());
    return 0;
}

// Runs of each side, taking turns: a workbook of a million results takes about ten seconds.
constexpr int kWorkbookRuns = 3;
constexpr int kCsvRuns = 9;
constexpr int kGrowthSize = 10000;
constexpr int kGrowthRuns = 5;

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) return exportChild(argv);
    bench::registerAlternating("export_xlsx", xlsxLayer, xlsxPlain, kWorkbookRuns);
    bench::describePlain("export_xlsx",
                         "SQLite rows in the same order into libxlsxwriter in constant memory, "
                         "the same cells and formats, written beside the target and renamed");
    bench::registerAlternating("export_xlsx_memory", memoryLayer, memoryPlain, kWorkbookRuns);
    bench::describePlain("export_xlsx_memory",
                         "peak resident memory of a fresh process writing that workbook with "
                         "SQLite and libxlsxwriter in constant memory");
    bench::registerAlternating("export_csv", csvLayer, csvPlain, kCsvRuns);
    bench::describePlain("export_csv",
                         "SQLite rows in the same order as the same UTF-8 text in 64 KB writes, "
                         "written beside the target and renamed");
    bench::registerGrowth("export_csv", csvAtSize, kGrowthSize, kGrowthRuns);
    return bench::run(argc, argv);
}
