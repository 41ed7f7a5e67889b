/*
 * Carries out the analysis command from its arguments to the saved file. parse fills a request or
 * returns an error text; then analyseFolder computes the figures, analysisGrid lays them out and
 * saveGrid writes them. Wrong arguments end the command before the folder is opened, and a
 * platform::Error from the later steps gives a different exit code.
 */
#include "item_analysis/analysis_command.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "item_analysis/analysis_export.h"
#include "item_analysis/analysis_source.h"
#include "platform_core/error.h"

using namespace Qt::StringLiterals;

namespace analysis {
namespace {

constexpr int kBadArguments = 2;
constexpr int kFailed = 1;

struct AnalysisRequest {
    QString folder;
    QString file;
    std::optional<qint32> leastBall;
};

// Returns nothing on success. After an error the request may be partly filled and must not be
// used.
std::optional<QString> parse(const QStringList& arguments, AnalysisRequest& request) {
    // The option and its number come together, so three arguments are refused.
    if (arguments.size() != 2 && arguments.size() != 4)
        return u"Укажите папку теста и файл: "_s + analysisCommandArguments();
    // The last part of this path later names the grid. Made absolute, "algebra/" loses its closing
    // slash and gives "algebra", where QFileInfo would otherwise find an empty name.
    request.folder = QDir(arguments[0]).absolutePath();
    request.file = arguments[1];
    if (arguments.size() == 2) return std::nullopt;
    if (arguments[2] != u"--min-ball"_s) return u"Неизвестный параметр «%1»."_s.arg(arguments[2]);
    bool ok = false;
    request.leastBall = arguments[3].toInt(&ok);
    if (!ok) return u"После --min-ball нужно целое число, а не «%1»."_s.arg(arguments[3]);
    return std::nullopt;
}

}  // namespace

QString analysisCommandArguments() { return u"ПАПКА ФАЙЛ [--min-ball N]"_s; }

QString analysisCommandDescription() {
    return u"сохранить анализ вопросов теста из ПАПКИ в ФАЙЛ .xlsx или .csv"_s;
}

int exportAnalysisCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    AnalysisRequest request;
    if (const auto error = parse(arguments, request)) {
        err << *error << Qt::endl;
        return kBadArguments;
    }
    try {
        const ItemAnalysis analysis = analyseFolder(request.folder, request.leastBall);
        results::saveGrid(analysisGrid(analysis, QFileInfo(request.folder).fileName()),
                          request.file);
        out << u"Проанализировано результатов: %1 (%2), вопросов: %3, файл «%4»."_s
                   .arg(analysis.test.results)
                   .arg(withoutAnswersText(analysis.withoutAnswers))
                   .arg(analysis.questions.size())
                   .arg(request.file)
            << Qt::endl;
        return 0;
    } catch (const platform::Error& error) {
        err << error.text() << Qt::endl;
        return kFailed;
    }
}

}  // namespace analysis
