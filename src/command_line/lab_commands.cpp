#include "command_line/lab_commands.h"

#include <termios.h>
#include <unistd.h>

#include <QTextStream>
#include <cstdio>
#include <optional>

#include "platform_core/error.h"
#include "result_server/server_schema.h"
#include "result_server/server_setup.h"
#include "shell/teacher_access.h"
#include "store/settings.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

bool fromTerminal() { return ::isatty(STDIN_FILENO) == 1; }

// A line of the standard input; on a terminal it is asked for and not shown while typed.
std::optional<QString> readSecret(const QString& prompt, CommandOutput& output) {
    termios saved{};
    const bool terminal = fromTerminal() && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        output.err << prompt << Qt::flush;
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        output.err << Qt::endl;
    }
    if (line.isNull()) return std::nullopt;
    return line;
}

int failed(CommandOutput& output, const QString& why, int code = kCommandFailed) {
    output.err << why.left(1).toUpper() << why.mid(1) << Qt::endl;
    return code;
}

// A terminal user whose server asks for a password is asked once; a script relies on the
// password file.
void setUpServer(store::server::ServerAddress address, CommandOutput& output) {
    try {
        store::server::initServer(address);
    } catch (const platform::EDatabaseError&) {
        if (!fromTerminal()) throw;
        const std::optional<QString> password =
            readSecret(u"Пароль пользователя сервера: "_s, output);
        if (!password || password->isEmpty()) throw;
        address.password = *password;
        store::server::initServer(address);
    }
}

std::optional<QString> newPassword(CommandOutput& output) {
    const std::optional<QString> password = readSecret(u"Новый пароль учителя: "_s, output);
    if (!password || !fromTerminal()) return password;
    const std::optional<QString> again = readSecret(u"Повторите пароль: "_s, output);
    if (again != password) {
        output.err << u"Пароли не совпадают"_s << Qt::endl;
        return std::nullopt;
    }
    return password;
}

}  // namespace

int initServerCommand(const QStringList& arguments, CommandOutput& output) {
    if (arguments.size() != 1)
        return failed(output,
                      u"Укажите одну строку подключения: ekzamenator --init-server "
                      u"\"host=... dbname=... user=...\""_s,
                      kBadArguments);
    if (const QString problem = store::server::connectionProblem(arguments.front());
        !problem.isEmpty())
        return failed(output, problem, kBadArguments);
    try {
        setUpServer({arguments.front(), QString(), QString()}, output);
    } catch (const platform::Error& error) {
        return failed(output, error.text());
    }
    output.out << u"Сервер результатов готов: таблица "_s << store::server::kResultsTable
               << u", роли "_s << store::server::kLearnerRole << u" (только добавление) и "_s
               << store::server::kTeacherRole << u" (чтение и удаление)"_s << Qt::endl;
    return 0;
}

int setTeacherPasswordCommand(const QStringList& arguments, CommandOutput& output) {
    if (!arguments.isEmpty())
        return failed(output,
                      u"Параметр --set-teacher-password не принимает аргументов; пароль "
                      u"читается со стандартного ввода"_s,
                      kBadArguments);
    // A file this program cannot read would lose its other lines on rewriting.
    if (const QString problem = store::readSettings().error; !problem.isEmpty())
        return failed(output, problem);
    const std::optional<QString> password = newPassword(output);
    if (!password) return failed(output, u"Пароль не задан"_s);
    if (password->isEmpty()) return failed(output, u"Пароль не может быть пустым"_s);
    try {
        store::writeTeacherPassword(hashPassword(*password));
    } catch (const platform::Error& error) {
        return failed(output, error.text());
    }
    output.out << u"Пароль учителя сохранён в файле «"_s << store::settingsPath() << u"»"_s
               << Qt::endl;
    return 0;
}

}  // namespace shell
