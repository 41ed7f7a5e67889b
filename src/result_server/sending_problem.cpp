/*
 * Turns a failure to send results into a Russian message that tells the user what to put right.
 * For a login failure it follows libpq's own rules: it finds the password file, works out the
 * host, port, database and user the connection would use, and looks for a matching line. When the
 * file explains nothing, the failure text passed in is shown instead. Refused results and an
 * unsuitable database encoding have messages of their own.
 */
#include "result_server/sending_problem.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

QString passwordFile() {
    const QString set = qEnvironmentVariable("PGPASSFILE");
    return set.isEmpty() ? QDir::homePath() + u"/.pgpass"_s : set;
}

// A field of the connection: the string's own, the environment's, or libpq's default.
QString field(const std::map<QByteArray, QByteArray>& options, const char* keyword,
              const char* variable, const QString& fallback) {
    // A value in the connection string wins over the environment, even when it is empty; an empty
    // environment variable counts as unset.
    if (const auto found = options.find(keyword); found != options.end())
        return QString::fromUtf8(found->second);
    const QString set = qEnvironmentVariable(variable);
    return set.isEmpty() ? fallback : set;
}

struct Login {
    QString host;
    QString port;
    QString database;
    QString user;
};

Login loginOf(const ServerAddress& address) {
    QString error;
    const auto options = connectionOptions(address.connection, &error);
    Login login;
    // A role named in the address replaces the user of the connection string.
    login.user = address.role.isEmpty()
                     ? field(options, "user", "PGUSER", qEnvironmentVariable("USER"))
                     : address.role;
    login.host = field(options, "host", "PGHOST", u"localhost"_s);
    login.port = field(options, "port", "PGPORT", u"5432"_s);
    // The database defaults to the user's name, so the user has to be settled before this line.
    login.database = field(options, "dbname", "PGDATABASE", login.user);
    return login;
}

// A line's fields, with "\:" and "\\" read as the characters they stand for.
QStringList passwordFields(const QString& line) {
    // Starting with one empty field keeps empty fields in place: my\:host:5432::anna:pw gives
    // "my:host", "5432", "", "anna" and "pw".
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A backslash at the very end of the line has nothing to escape and is kept as a
        // character.
        if (line[i] == u'\\' && i + 1 < line.size())
            fields.back() += line[++i];
        else if (line[i] == u':')
            fields << QString();
        else
            fields.back() += line[i];
    }
    return fields;
}

bool fits(const QString& pattern, const QString& value) {
    return pattern == u"*"_s || pattern == value;
}

// A file that cannot be opened counts as having no line. The password itself is not looked at,
// only the four fields before it.
bool hasLineFor(const QString& path, const Login& login) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The default socket folder is written as localhost in the file.
    const bool defaultSocket =
        login.host == u"/var/run/postgresql"_s || login.host == u"/run/postgresql"_s;
    const QString host = defaultSocket ? u"localhost"_s : login.host;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = passwordFields(line);
        // At least five fields are asked for, not exactly five, since an unescaped colon in the
        // password splits it further.
        if (fields.size() >= 5 && fits(fields[0], host) && fits(fields[1], login.port) &&
            fits(fields[2], login.database) && fits(fields[3], login.user))
            return true;
    }
    return false;
}

QString reasonFor(const ServerAddress& address, const QString& failure, bool passwordMissing) {
    const QString path = passwordFile();
    struct stat status {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &status) == 0;
    // libpq ignores a password file that its group or others may use in any way. Mode 0644 leaves
    // 044 under this mask and is reported; 0600 leaves 0 and passes.
    if (exists && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return u"файл паролей «%1» доступен не только своему владельцу, и поэтому его не "
               u"читают (нужно: chmod 600 %1)"_s.arg(path);
    const Login login = loginOf(address);
    if (passwordMissing && !exists)
        return u"сервер просит пароль пользователя «%1», а файла паролей «%2» нет"_s.arg(login.user,
                                                                                         path);
    // The message spells out the line to add in the file's own order, with the user as %1 both in
    // the sentence and after the database.
    if (passwordMissing && !hasLineFor(path, login))
        return u"сервер просит пароль пользователя «%1», а в файле паролей «%2» нет строки для "
               u"%3:%4:%5:%1 (сервер, порт, база и пользователь должны совпадать со строкой "
               u"подключения)"_s.arg(login.user, path, login.host, login.port, login.database);
    return failure;
}

}  // namespace

// The count is filled in first and the reason last, so a percent sign in the server's text is not
// taken for a placeholder.
QString sendingProblem(const ServerAddress& address, int kept, const QString& failure,
                       bool passwordMissing) {
    return u"Результаты, сохранённые на этом компьютере (%1), не отправляются на сервер: %2. "
           u"Они будут отправлены, когда это исправят."_s.arg(kept)
               .arg(reasonFor(address, failure, passwordMissing));
}

QString refusedProblem(const QStringList& refusals, const QString& keepingPath) {
    return u"Сервер результатов не принял результаты: %1. Они не будут отправляться снова и "
           u"хранятся в таблице refused файла «%2»; сообщите администратору."_s.arg(
               refusals.join(u"; "_s), keepingPath);
}

// An empty result means there is nothing to report, which includes an encoding that is not known.
QString encodingProblem(const QString& serverEncoding) {
    if (serverEncoding.isEmpty() || serverEncoding == u"UTF8"_s) return QString();
    return u"база данных сервера результатов в кодировке %1, а не UTF8: имена на русском и "
           u"других языках она не примет"_s.arg(serverEncoding);
}

}  // namespace store::server
