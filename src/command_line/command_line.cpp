#include "command_line/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "command_line/bank_commands.h"
#include "command_line/lab_commands.h"
#include "conversion/conversion.h"
#include "results_export/export_command.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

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

const Command* findCommand(const QString& option) {
    for (const Command& command : commands())
        if (command.option == option) return &command;
    return nullptr;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        {u"--help"_s, QString(), u"показать этот список параметров"_s, printHelp},
        {u"--convert"_s, u"ПАПКА..."_s,
         u"преобразовать тесты старого формата: папки тестов или папки с тестами"_s,
         [](const QStringList& folders, CommandOutput& output) {
             return store::conversion::convertFolders(folders, output.out, output.err);
         }},
        {u"--export-results"_s, results::exportCommandArguments(),
         results::exportCommandDescription(), exportResults},
        {u"--init-server"_s, u"СТРОКА_ПОДКЛЮЧЕНИЯ"_s,
         u"подготовить сервер PostgreSQL для результатов (таблица, индексы, роли)"_s,
         initServerCommand},
        {u"--add-lab-pc"_s, u"СТРОКА_ПОДКЛЮЧЕНИЯ ИМЯ"_s,
         u"сделать на сервере результатов вход для одного компьютера класса"_s, addLabPcCommand},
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

bool isCommandLine(int argc, char** argv) {
    return argc > 1 && QByteArray(argv[1]).startsWith("--");
}

int runCommandLine(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandOutput output{out, err};
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString option = arguments.takeFirst();
    const Command* command = findCommand(option);
    if (!command) {
        err << u"Неизвестный параметр «"_s << option
            << u"». Список параметров: ekzamenator --help"_s << Qt::endl;
        return kBadArguments;
    }
    return command->run(arguments, output);
}

}  // namespace shell
