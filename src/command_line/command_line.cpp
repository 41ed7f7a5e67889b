/*
 * Looks up the command that the first argument names in one table and runs it; a separate check,
 * windowsStart, tells whether the arguments open the windows instead. runCommandLine hands the
 * arguments to runNamedCommand, which finds the entry and passes it to runCommand. The --data-root
 * command changes the current directory and goes through runNamedCommand again with the rest. The
 * help text is printed from the same table, so an entry added there is both runnable and listed.
 */
#include "command_line/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "command_line/bank_commands.h"
#include "command_line/lab_commands.h"
#include "conversion/conversion.h"
#include "item_analysis/analysis_command.h"
#include "platform/guarded.h"
#include "results_export/export_command.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// The command table and windowsStart both compare with this spelling.
const QString kUsersDataRootOption = u"--user-data-root"_s;

int printHelp(const QStringList&, CommandOutput& output) {
    output.out << u"Использование: ekzamenator [ПАРАМЕТР АРГУМЕНТЫ...]"_s << Qt::endl
               << u"Без параметров открывается главное меню программы."_s << Qt::endl
               << Qt::endl;
    for (const Command& command : commands()) {
        output.out << u"  "_s << command.option;
        if (!command.arguments.isEmpty()) output.out << u' ' << command.arguments;
        output.out << Qt::endl << u"      "_s << command.description << Qt::endl;
    }
    return 0;
}

int exportResults(const QStringList& arguments, CommandOutput& output) {
    // A lab's results are on its server: the settings of the test's data root say which.
    if (!arguments.isEmpty()) {
        // The data root is the folder that holds the test: with /data as the current directory,
        // "Физика" becomes /data/Физика and the root is /data. The settings have to be applied
        // before exportResultsCommand is called.
        const QString root = QFileInfo(QDir(arguments.front()).absolutePath()).path();
        if (const QString problem = serveResultsFromSettings(root); !problem.isEmpty()) {
            output.err << u"Результаты не выгружены: "_s << problem << Qt::endl;
            return kCommandFailed;
        }
    }
    switch (results::exportResultsCommand(arguments, output.out, output.err)) {
        case results::CommandOutcome::Done:
            return 0;
        case results::CommandOutcome::BadArguments:
            return kBadArguments;
        case results::CommandOutcome::Failed:
            break;
    }
    return kCommandFailed;
}

int printVersion(const QStringList&, CommandOutput& output) {
    output.out << u"ekzamenator "_s << QStringLiteral(EKZ_VERSION) << Qt::endl;
    return 0;
}

// The match is exact, including case. The pointer leads into the static table and stays valid
// while the program runs; null means that there is no such option.
const Command* findCommand(const QString& option) {
    for (const Command& command : commands())
        if (command.option == option) return &command;
    return nullptr;
}

// The command that the first argument names, with the rest as its arguments.
int runNamedCommand(QStringList arguments, CommandOutput& output) {
    if (arguments.isEmpty()) {
        output.err << u"Не указан параметр. Список параметров: ekzamenator --help"_s << Qt::endl;
        return kBadArguments;
    }
    const QString option = arguments.takeFirst();
    const Command* command = findCommand(option);
    if (!command) {
        output.err << u"Неизвестный параметр «"_s << option
                   << u"». Список параметров: ekzamenator --help"_s << Qt::endl;
        return kBadArguments;
    }
    return runCommand(*command, arguments, output);
}

// The command after the folder runs with the folder as its current directory, as it would
// when started there.
int inDataRoot(const QStringList& arguments, CommandOutput& output) {
    if (arguments.isEmpty()) {
        output.err << u"После --data-root укажите папку данных"_s << Qt::endl;
        return kBadArguments;
    }
    // This changes the directory of the whole process and is not undone, so relative paths in the
    // remaining arguments are resolved there: after --data-root /data, the name "Физика" means
    // /data/Физика.
    if (!QDir::setCurrent(arguments.first())) {
        output.err << u"Не удаётся перейти в папку данных «"_s << arguments.first() << u"»"_s
                   << Qt::endl;
        return kCommandFailed;
    }
    // A folder with nothing after it arrives here as an empty list and is refused: that form
    // belongs to windowsStart, which opens the windows for it.
    return runNamedCommand(arguments.mid(1), output);
}

}  // namespace

// The table is built on the first call. Handlers such as printHelp may read the table they are
// listed in, because they call this function only when run, after the static has been built.
const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        {u"--help"_s, QString(), u"показать этот список параметров"_s, printHelp},
        {u"--version"_s, QString(), u"показать версию программы"_s, printVersion},
        {u"--data-root"_s, u"ПАПКА [ПАРАМЕТР АРГУМЕНТЫ...]"_s,
         u"работать в папке данных ПАПКА: открыть в ней окна или выполнить параметр"_s, inDataRoot},
        {kUsersDataRootOption, QString(),
         u"открыть окна в папке данных пользователя (так запускает пункт меню)"_s,
         [](const QStringList&, CommandOutput& output) {
             // Reached when the option has company, such as further arguments or a preceding
             // --data-root; alone it is recognised by windowsStart.
             output.err << u"Параметр "_s << kUsersDataRootOption
                        << u" открывает окна и не принимает других параметров"_s << Qt::endl;
             return kBadArguments;
         }},
        {u"--convert"_s, u"ПАПКА..."_s,
         u"преобразовать тесты старого формата: папки тестов или папки с тестами"_s,
         [](const QStringList& folders, CommandOutput& output) {
             return store::conversion::convertFolders(folders, output.out, output.err);
         }},
        {u"--export-results"_s, results::exportCommandArguments(),
         results::exportCommandDescription(), exportResults},
        {u"--export-analysis"_s, analysis::analysisCommandArguments(),
         analysis::analysisCommandDescription(),
         [](const QStringList& arguments, CommandOutput& output) {
             return analysis::exportAnalysisCommand(arguments, output.out, output.err);
         }},
        {u"--init-server"_s, u"СТРОКА_ПОДКЛЮЧЕНИЯ"_s,
         u"подготовить сервер PostgreSQL для результатов (таблица, индексы, роли)"_s,
         initServerCommand},
        {u"--add-lab-pc"_s, u"СТРОКА_ПОДКЛЮЧЕНИЯ ИМЯ"_s,
         u"сделать на сервере результатов вход для одного компьютера класса"_s, addLabPcCommand},
        {u"--publish"_s, u"ПАПКА..."_s,
         u"опубликовать тесты на сервере результатов (новая версия каждого, роль учителя)"_s,
         publishCommand},
        {u"--unpublish"_s, u"ИМЯ"_s, u"снять тест с сервера результатов"_s, unpublishCommand},
        {u"--set-teacher-password"_s, QString(),
         u"задать пароль учителя (читается со стандартного ввода)"_s, setTeacherPasswordCommand},
        {u"--import-questions"_s, u"ФАЙЛ ПАПКА [--format moodle|gift|aiken] [--points N]"_s,
         u"добавить в тест вопросы из файла Moodle XML, GIFT или Aiken"_s,
         bank::importQuestionsCommand},
        {u"--export-questions"_s, u"ПАПКА ФАЙЛ [--format moodle|gift]"_s,
         u"выгрузить вопросы теста в файл Moodle XML или GIFT"_s, bank::exportQuestionsCommand},
    };
    return all;
}

// Works on argv itself, so it can be called before any application object exists; hence the
// decoding with fromLocal8Bit.
std::optional<DataRootChoice> windowsStart(int argc, char** argv) {
    const QStringList arguments = [&] {
        QStringList all;
        for (int index = 1; index < argc; ++index) all << QString::fromLocal8Bit(argv[index]);
        return all;
    }();
    // A first argument without two leading dashes, such as -style, also means a start of the
    // windows in the current directory.
    if (arguments.isEmpty() || !arguments.first().startsWith(u"--"_s)) return DataRootChoice{};
    if (arguments == QStringList{kUsersDataRootOption})
        return DataRootChoice{DataRootChoice::Kind::Users, QString()};
    // Exactly two arguments: --data-root /data opens the windows, while --data-root /data --help
    // has three and is a command. A bare --data-root is a command too and ends with the message of
    // inDataRoot.
    if (arguments.size() == 2 && arguments.first() == u"--data-root"_s)
        return DataRootChoice{DataRootChoice::Kind::Named, arguments.last()};
    return std::nullopt;
}

int runCommandLine(int argc, char** argv) {
    // The application object has to exist before arguments() is called below; mid(1) then drops
    // the program's own name.
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandOutput output{out, err};
    return runNamedCommand(QCoreApplication::arguments().mid(1), output);
}

int runCommand(const Command& command, const QStringList& arguments, CommandOutput& output) {
    // Failure is the starting value: when run throws, the assignment below is not reached and the
    // code stays 1.
    int code = kCommandFailed;
    platform::dispatch([&] { code = command.run(arguments, output); }, output.err);
    return code;
}

}  // namespace shell
