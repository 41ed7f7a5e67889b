/*
 * Turns the argument lists of the import and export commands into calls of the question bank, and
 * the outcome into an exit code. Both commands run inside guarded: requestOf sorts the arguments
 * into paths and options, requireTest checks the test's folder, then the import or export runs and
 * its summary is printed. Problems travel as exceptions, and guarded turns those of
 * platform::Error into a message and a code.
 */
#include "command_line/bank_commands.h"

#include <optional>

#include "os/os.h"
#include "question_bank/bank_tables.h"
#include "store/layout.h"

namespace bank {
namespace {

// The arguments of a bank command: two paths and the options.
struct Request {
    // In command-line order: the import has the file first, the export the folder.
    QStringList paths;
    std::optional<Format> format;
    std::optional<int> points;
};

// A type of its own so that guarded can tell a mistyped command (exit code 2) from work that
// failed (1).
class BadArguments : public platform::Error {
    using Error::Error;
};

// Moves i onto the value so that the caller's loop steps past it: with --format at 0 and gift at
// 1, i becomes 1 and the loop goes on at 2.
QString optionValue(const QStringList& arguments, qsizetype& i) {
    if (i + 1 >= arguments.size())
        throw BadArguments(QStringLiteral("После %1 нужно значение").arg(arguments[i]));
    return arguments[++i];
}

// Options may stand before, between or after the paths. With takesPoints false, --points falls
// through to the branch for unknown options.
Request requestOf(const QStringList& arguments, bool takesPoints, const QString& usage) {
    Request request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--format")) {
            const QString name = optionValue(arguments, i);
            request.format = formatNamed(name);
            if (!request.format)
                throw BadArguments(
                    QStringLiteral("Неизвестный формат «%1»: moodle, gift или aiken").arg(name));
        } else if (argument == QLatin1String("--points") && takesPoints) {
            const QString value = optionValue(arguments, i);
            bool ok = false;
            request.points = value.toInt(&ok);
            if (!ok || *request.points < 1 || *request.points > kMaxPoints)
                throw BadArguments(QStringLiteral("Параметр --points: нужно целое число от 1 до %1")
                                       .arg(kMaxPoints));
        } else if (argument.startsWith(QLatin1String("--"))) {
            throw BadArguments(QStringLiteral("Неизвестный параметр «%1»").arg(argument));
        } else {
            request.paths << argument;
        }
    }
    if (request.paths.size() != 2)
        throw BadArguments(QStringLiteral("Нужны два аргумента: ") + usage);
    return request;
}

void requireTest(const QString& folder) {
    if (!os::fileExists(os::join(folder, store::kQuestionTable)) ||
        !os::fileExists(os::join(folder, store::kAnswerTable)))
        throw platform::EInOutError(
            QStringLiteral("Папка «%1» не является тестом: в ней нет таблиц вопросов и ответов")
                .arg(folder));
}

template <class Work>
int guarded(shell::CommandOutput& output, Work work) {
    // BadArguments is itself a platform::Error, so its handler has to come first; in the other
    // order a mistyped option would exit with 1. Exceptions of other types pass through to the
    // caller.
    try {
        return work();
    } catch (const BadArguments& error) {
        output.err << error.text() << Qt::endl;
        return shell::kBadArguments;
    } catch (const platform::Error& error) {
        output.err << error.text() << Qt::endl;
        return shell::kCommandFailed;
    }
}

const QString kImportUsage = QStringLiteral("ФАЙЛ ПАПКА");
const QString kExportUsage = QStringLiteral("ПАПКА ФАЙЛ");

}  // namespace

int importQuestionsCommand(const QStringList& arguments, shell::CommandOutput& output) {
    return guarded(output, [&] {
        const Request request = requestOf(arguments, true, kImportUsage);
        const QString& folder = request.paths[1];
        requireTest(folder);
        const ImportResult result =
            importFile(request.paths[0], folder, request.format, request.points);
        output.out << importSummary(result) << Qt::endl;
        return 0;
    });
}

int exportQuestionsCommand(const QStringList& arguments, shell::CommandOutput& output) {
    return guarded(output, [&] {
        const Request request = requestOf(arguments, false, kExportUsage);
        const QString& folder = request.paths[0];
        const QString& path = request.paths[1];
        requireTest(folder);
        // A format given by option wins over the one derived from path; with neither, the command
        // stops before exportTest is called.
        const std::optional<Format> format = request.format ? request.format : exportFormatOf(path);
        if (!format)
            throw BadArguments(QStringLiteral("Формат файла «%1» не распознан: укажите --format "
                                              "moodle или gift")
                                   .arg(path));
        output.out << exportSummary(exportTest(folder, path, *format)) << Qt::endl;
        return 0;
    });
}

}  // namespace bank
