/*
 * Sets up a results server and the teacher's password, and publishes or withdraws tests there. The
 * administrator's commands take the connection from their arguments and work through
 * asAdministrator; publishing and withdrawing take it from the settings of a data root, through
 * teacherAddress and asTeacher. Both wrappers try without a typed password first, and ask for one
 * on a terminal only when the server code reports it missing. serveResultsFromSettings has to run
 * before teacherServer is asked, since it hands the address and role over to the server code.
 */
#include "command_line/lab_commands.h"

#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "platform_core/error.h"
#include "platform_core/password_key.h"
#include "result_server/result_server.h"
#include "result_server/server_schema.h"
#include "result_server/server_setup.h"
#include "result_server/test_publication.h"
#include "shell/lab_settings.h"
#include "shell/teacher_access.h"
#include "store/layout.h"
#include "store/settings.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// An administrator's statements may take longer than a learner's grading waits.
constexpr int kAdministratorTimeout = 120;

// Only the standard input counts: with the output redirected to a file, a user at the keyboard can
// still be asked.
bool fromTerminal() { return ::isatty(STDIN_FILENO) == 1; }

// A line of the standard input; on a terminal it is asked for and not shown while typed.
std::optional<QString> readSecret(const QString& prompt, CommandOutput& output) {
    termios saved{};
    // When the terminal's state cannot be read, it could not be restored later either, so the line
    // is then read as from a pipe, without prompt or hiding.
    const bool terminal = fromTerminal() && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // The prompt goes to the error stream, which keeps the command's regular output free of
        // it, and is flushed because no line end follows.
        output.err << prompt << Qt::flush;
        termios hidden = saved;
        // Only the echo is switched off; line editing still works. TCSAFLUSH below also drops
        // whatever was typed before the prompt.
        hidden.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    // The saved state brings the echo back. The user's Enter was not echoed, so the line end is
    // written here to keep later messages off the prompt's line.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        output.err << Qt::endl;
    }
    // A null line is the end of the input and gives nothing; an empty line gives an empty text,
    // which callers have to check for themselves.
    if (line.isNull()) return std::nullopt;
    return line;
}

// Reasons may begin in lower case because they also serve inside longer sentences; standing alone
// they get a capital: "в файле" becomes "В файле".
int failed(CommandOutput& output, const QString& why, int code = kCommandFailed) {
    output.err << why.left(1).toUpper() << why.mid(1) << Qt::endl;
    return code;
}

// A terminal user whose server asks for a password is asked once; a script relies on the
// password file.
template <typename Work>
auto asAdministrator(const QString& connection, CommandOutput& output, Work&& work) {
    store::server::ServerAddress address;
    address.connection = connection;
    address.statementTimeout = kAdministratorTimeout;
    // The work runs again from its beginning after the password is typed, so it must bear being
    // started twice. An error of the second attempt goes to the caller; with no terminal or no
    // password given, the first error does.
    try {
        return work(address);
    } catch (const store::server::EPasswordMissing&) {
        if (!fromTerminal()) throw;
        const std::optional<QString> password =
            readSecret(u"Пароль пользователя сервера: "_s, output);
        if (!password || password->isEmpty()) throw;
        address.password = *password;
        return work(address);
    }
}

// Returns the message to show, or an empty text when the arguments are good; code is set only
// along with a message. The count is checked first, so front() here and the caller's indexing
// below count have an element to read. connectionProblem may throw, so callers keep this call
// inside their try.
QString checkedConnection(const QStringList& arguments, int count, const QString& usage,
                          int* code) {
    if (arguments.size() != count) {
        *code = kBadArguments;
        return usage;
    }
    if (QString problem = store::server::connectionProblem(arguments.front()); !problem.isEmpty()) {
        *code = kBadArguments;
        return problem;
    }
    return QString();
}

// Nothing means that no password was given or that the two entries differ. Piped input is read
// once, without a repeat: the first reading may already have buffered more than its line.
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

// The teacher's address at the server the data root's settings name; empty, with the reason in
// problem, when they name none or one that cannot be used.
std::optional<store::server::ServerAddress> teacherAddress(const QString& dataRoot,
                                                           QString* problem) {
    *problem = serveResultsFromSettings(dataRoot);
    // On any problem the caller gets no address and finds the reason in problem, worded to fit
    // after a colon.
    if (!problem->isEmpty()) return std::nullopt;
    const auto teacher = store::server::teacherServer();
    if (!teacher)
        *problem =
            u"в файле настроек «%1» не указан сервер результатов ([results] server = "
            u"...)"_s.arg(store::settingsPath(dataRoot));
    return teacher;
}

// The teacher's password is asked once on a terminal when the password file has none.
template <typename Work>
auto asTeacher(store::server::ServerAddress teacher, CommandOutput& output, Work&& work) {
    // The address is a copy, and a typed password is put only there. The next call starts without
    // it, so publishing two folders can ask twice.
    try {
        return work(teacher);
    } catch (const store::server::EPasswordMissing&) {
        if (!fromTerminal()) throw;
        const std::optional<QString> password = readSecret(u"Пароль роли учителя: "_s, output);
        if (!password || password->isEmpty()) throw;
        teacher.password = *password;
        return work(teacher);
    }
}

}  // namespace

// Folders are handled one by one and a failure does not stop the rest: if the second of three
// fails, the first and third are still published and the exit code is 1.
int publishCommand(const QStringList& folders, CommandOutput& output) {
    if (folders.isEmpty())
        return failed(output, u"Укажите папки тестов: ekzamenator --publish ПАПКА..."_s,
                      kBadArguments);
    int code = 0;
    for (const QString& folder : folders) {
        // Settings belong to the data root, the parent of the test's folder, so folders from
        // different roots are looked up separately: for /data/Физика it is /data.
        const QString root = QFileInfo(QDir(folder).absolutePath()).path();
        QString problem;
        try {
            if (const auto teacher = teacherAddress(root, &problem)) {
                const qint64 version =
                    asTeacher(*teacher, output, [&](const store::server::ServerAddress& a) {
                        return store::server::publishFolder(a, folder);
                    });
                output.out << u"Тест «%1» опубликован на сервере (версия %2)"_s
                                  .arg(QDir(QDir(folder).absolutePath()).dirName())
                                  .arg(version)
                           << Qt::endl;
                // Success skips the report below. That report serves both ways of failing: a
                // reason set by teacherAddress and the text of a caught error.
                continue;
            }
        } catch (const platform::Error& error) {
            problem = error.text();
        }
        output.err << u"Тест «%1» не опубликован: %2"_s.arg(folder, problem) << Qt::endl;
        code = kCommandFailed;
    }
    return code;
}

int unpublishCommand(const QStringList& arguments, CommandOutput& output) {
    if (arguments.size() != 1)
        return failed(output, u"Укажите имя одного теста: ekzamenator --unpublish ИМЯ"_s,
                      kBadArguments);
    const QString& name = arguments.front();
    try {
        QString problem;
        // The argument is a name and not a path, so the settings come from the program's current
        // data root.
        const auto teacher = teacherAddress(store::dataRoot(), &problem);
        if (!teacher) return failed(output, u"Тест «%1» не снят: %2"_s.arg(name, problem));
        const int withdrawn =
            asTeacher(*teacher, output, [&](const store::server::ServerAddress& a) {
                return store::server::unpublishTest(a, name);
            });
        // Withdrawing nothing counts as a failure, so a misspelt name does not look like success.
        if (withdrawn == 0)
            return failed(output, u"Тест «%1» не опубликован на сервере"_s.arg(name));
    } catch (const platform::Error& error) {
        return failed(output, u"Тест «%1» не снят: %2"_s.arg(name, error.text()));
    }
    output.out << u"Тест «%1» снят с сервера; начатые прохождения будут закончены"_s.arg(name)
               << Qt::endl;
    return 0;
}

int initServerCommand(const QStringList& arguments, CommandOutput& output) {
    int code = 0;
    try {
        if (const QString problem =
                checkedConnection(arguments, 1,
                                  u"Укажите одну строку подключения: ekzamenator --init-server "
                                  u"\"host=... dbname=... user=...\""_s,
                                  &code);
            !problem.isEmpty())
            return failed(output, problem, code);
        // Reached only with exactly one argument that passed connectionProblem.
        asAdministrator(arguments.front(), output, [](const store::server::ServerAddress& a) {
            store::server::initServer(a);
            return 0;
        });
    } catch (const platform::Error& error) {
        return failed(output, error.text());
    }
    output.out << u"Сервер результатов готов: таблица "_s << store::server::kResultsTable
               << u", роли "_s << store::server::kLearnerRole
               << u" (только прохождение опубликованных тестов) и "_s << store::server::kTeacherRole
               << u" (чтение и удаление результатов, публикация тестов)."_s << Qt::endl
               << u"Вход для каждого компьютера класса: ekzamenator --add-lab-pc "
                  u"\"СТРОКА_ПОДКЛЮЧЕНИЯ\" ИМЯ. В строке подключения компьютеров укажите "
                  u"sslmode=verify-full sslrootcert=<корневой сертификат школы>, чтобы пароль "
                  u"не получил подставной сервер."_s
               << Qt::endl;
    return 0;
}

int addLabPcCommand(const QStringList& arguments, CommandOutput& output) {
    int code = 0;
    try {
        if (const QString problem = checkedConnection(
                arguments, 2,
                u"Укажите строку подключения администратора и имя компьютера: ekzamenator "
                u"--add-lab-pc \"host=... dbname=... user=...\" pc01"_s,
                &code);
            !problem.isEmpty())
            return failed(output, problem, code);
        const QString name = arguments[1];
        // The name is checked before the server is contacted; it becomes the login and also goes
        // into the password file line printed below.
        if (!store::server::isLoginName(name))
            return failed(output,
                          u"Имя компьютера «%1» не годится для входа: нужны маленькие латинские "
                          u"буквы, цифры и «_»"_s.arg(name),
                          kBadArguments);
        const int connections = store::readSettings().settings.pcConnections;
        const QString password =
            asAdministrator(arguments.front(), output, [&](const store::server::ServerAddress& a) {
                return store::server::addLabPc(a, name, connections);
            });
        // The password is known only from addLabPc's return value, and this output is where the
        // administrator gets it. Name and password go into the line in one arg call, so a percent
        // sign in the password is not taken for a placeholder. For pc01 the line begins
        // *:*:*:pc01: and ends with the password.
        output.out << u"Вход компьютера «%1» готов (не больше %2 подключений). Строка для файла "
                      u"~/.pgpass на этом компьютере (права 600):"_s.arg(name)
                          .arg(connections)
                   << Qt::endl
                   << u"*:*:*:%1:%2"_s.arg(name, password) << Qt::endl
                   << u"и в /etc/environment этого компьютера: PGUSER=%1"_s.arg(name) << Qt::endl;
    } catch (const platform::Error& error) {
        return failed(output, error.text());
    }
    return 0;
}

int setTeacherPasswordCommand(const QStringList& arguments, CommandOutput& output) {
    if (!arguments.isEmpty())
        return failed(output,
                      u"Параметр --set-teacher-password не принимает аргументов; пароль "
                      u"читается со стандартного ввода"_s,
                      kBadArguments);
    const store::SettingsReading reading = store::readSettings();
    // With both a server and a role configured, the teacher's password is that of the server
    // login, so a hash in the settings file is not written. If either is empty, the local password
    // is set.
    if (!reading.settings.resultServer.isEmpty() && !reading.settings.teacherRole.isEmpty())
        return failed(output,
                      u"Пароль учителя не задан: с сервером результатов это пароль входа «%1» "
                      u"на сервере, его меняет администратор сервера (в psql: \\password %1)"_s.arg(
                          reading.settings.teacherRole));
    std::optional<QString> password = newPassword(output);
    if (!password) return failed(output, u"Пароль не задан"_s);
    // Declared after the check, because it dereferences the optional, and after password, so that
    // it runs before password is destroyed. It covers each later return, the one in the handler
    // included.
    const auto wipe = qScopeGuard([&password] { platform::wipeSecret(*password); });
    // Spaces at the ends do not count towards the least length, but the hash is made of the text
    // as typed, with them.
    if (password->trimmed().size() < kLeastPasswordLength)
        return failed(output, u"Пароль не задан: в нём должно быть не меньше %1 знаков"_s.arg(
                                  kLeastPasswordLength));
    try {
        store::writeTeacherPassword(hashPassword(*password));
    } catch (const platform::Error& error) {
        return failed(output, error.text());
    }
    output.out << u"Пароль учителя сохранён в файле «"_s << store::settingsPath() << u"»"_s
               << Qt::endl;
    return 0;
}

QString serveResultsFromSettings(const QString& dataRoot) {
    const store::SettingsReading reading = store::readSettings(dataRoot);
    const store::Settings& settings = reading.settings;
    // No server in the settings is not a problem: the text is empty and nothing is handed to the
    // server code.
    if (settings.resultServer.isEmpty()) return QString();
    try {
        if (const QString problem = store::server::connectionProblem(settings.resultServer);
            !problem.isEmpty())
            return u"Файл настроек «%1»: %2"_s.arg(store::settingsPath(dataRoot), problem);
    } catch (const platform::Error& missingLibrary) {
        // The check itself can throw; its text is returned like any other reason, so callers have
        // one way to learn of a failure.
        return missingLibrary.text();
    }
    store::server::useResultServer(serverAddress(settings), settings.teacherRole);
    return QString();
}

}  // namespace shell
