/*
 * Runs an export of results from command-line arguments. The arguments are first parsed into a
 * request, and a wrong one ends the command before a table is opened. The table's index and
 * filter, set from the request, then decide the order and choice of lines, and the exporter writes
 * them into the named file. Parse errors come back as texts and failures as platform::Error; the
 * command turns both into a line on err and an outcome.
 */
#include "results_export/export_command.h"

#include <QDir>
#include <QFileInfo>
#include <map>
#include <optional>

#include "platform_core/error.h"
#include "results_export/result_export.h"
#include "results_export/shown_results.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

using namespace Qt::StringLiterals;

namespace results {
namespace {

// Without options leastBall stays empty, which leaves the table unfiltered, and indexName stays an
// empty string.
struct ExportRequest {
    QString folder;
    QString file;
    std::optional<qint32> leastBall;
    QString indexName;
};

// Built once and kept, so that the iterators readOption gets from two separate calls belong to the
// same map.
const std::map<QString, QString>& orderIndexes() {
    static const std::map<QString, QString> indexes{
        {u"name"_s, store::ResultSchema::kNameIndex},
        {u"time"_s, store::ResultSchema::kDateTimeIndex},
        {u"ball"_s, store::ResultSchema::kBallIndex}};
    return indexes;
}

// Reads one option with its value; an error text when it is wrong.
std::optional<QString> readOption(const QString& option, const QString& value,
                                  ExportRequest& request) {
    if (option == u"--min-ball"_s) {
        bool ok = false;
        // The whole text must be a number that fits 32 bits: "5" and "-3" pass, while "5.5", an
        // empty value and "3000000000" leave ok false.
        request.leastBall = value.toInt(&ok);
        if (!ok) return u"После --min-ball нужно целое число, а не «%1»."_s.arg(value);
        return std::nullopt;
    }
    if (option == u"--order"_s) {
        const auto index = orderIndexes().find(value);
        if (index == orderIndexes().end())
            return u"После --order нужно name, time или ball, а не «%1»."_s.arg(value);
        request.indexName = index->second;
        return std::nullopt;
    }
    return u"Неизвестный параметр «%1»."_s.arg(option);
}

// Gives nothing on success, else the text for the user. After the two fixed arguments come pairs
// of option and value; when an option is repeated, the later value wins.
std::optional<QString> parse(const QStringList& arguments, ExportRequest& request) {
    if (arguments.size() < 2) return u"Укажите папку теста и файл: "_s + exportCommandArguments();
    // The absolute path also drops "..", "." and a closing slash, so that its last part is a real
    // folder name: exportRequested takes the test's name from it.
    request.folder = QDir(arguments[0]).absolutePath();
    request.file = arguments[1];
    for (qsizetype i = 2; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size())
            return u"После «%1» не хватает значения."_s.arg(arguments[i]);
        if (auto error = readOption(arguments[i], arguments[i + 1], request)) return error;
    }
    return std::nullopt;
}

int exportRequested(const ExportRequest& request) {
    store::Table table(store::kResultTable);
    table.SetDatabaseName(request.folder);
    table.SetIndexName(request.indexName);
    if (request.leastBall) {
        // The text has to begin with kLeastBallFilter, because filterDescription knows the filter
        // by that beginning; a least score of 5 ends it with ">=5".
        table.SetFilter(kLeastBallFilter + QString::number(*request.leastBall));
        table.SetFiltered(true);
    }
    table.open();
    // ShownResults keeps a reference to the table, so both live in this function until the export
    // is over.
    const ShownResults results(table, GradeBands::read(request.folder),
                               QFileInfo(request.folder).fileName());
    exportResults(results, request.file);
    return results.count();
}

}  // namespace

QString exportCommandArguments() { return u"ПАПКА ФАЙЛ [--min-ball N] [--order name|time|ball]"_s; }

QString exportCommandDescription() {
    return u"сохранить результаты теста из ПАПКИ в ФАЙЛ .xlsx или .csv"_s;
}

CommandOutcome exportResultsCommand(const QStringList& arguments, QTextStream& out,
                                    QTextStream& err) {
    ExportRequest request;
    if (const auto error = parse(arguments, request)) {
        err << *error << Qt::endl;
        return CommandOutcome::BadArguments;
    }
    try {
        const int saved = exportRequested(request);
        // The file name is put in last, so a "%1" inside it stays as it is.
        out << u"Сохранено результатов: %1, файл «%2»."_s.arg(saved).arg(request.file) << Qt::endl;
        return CommandOutcome::Done;
    } catch (const platform::Error& error) {
        err << error.text() << Qt::endl;
        return CommandOutcome::Failed;
    }
}

}  // namespace results
