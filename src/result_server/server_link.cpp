/*
 * Opens a libpq connection from an address, sends statements over it without blocking and waits
 * for the answers against a deadline. A connection string that does not parse or holds a password
 * is turned away before any attempt to connect. The statement methods queue their text and then go
 * through awaitResult, which flushes, polls, collects the results and turns a failure into an
 * exception. A timeout closes the connection for good, and lastError then gives the stored reason.
 */
#include "result_server/server_link.h"

#include <poll.h>

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <map>
#include <memory>
#include <utility>

#include "result_server/libpq.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

using ConnectionOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// libpq ends its messages with a newline, which would otherwise land in the middle of the
// program's own sentences.
QString serverMessage(const char* text) { return QString::fromUtf8(text).trimmed(); }

// The classes of SQLSTATE for data the server will not take: data exceptions (a character the
// database's encoding lacks) and broken constraints.
bool refusedForContent(const PGresult* result) {
    // An error that libpq raises itself may carry no SQLSTATE, so the pointer is tested before it
    // is compared.
    const char* state = libpq().resultErrorField(result, PG_DIAG_SQLSTATE);
    // Only the class, the first two characters, counts: 22021 and 23505 match, 42P01 does not.
    return state && (qstrncmp(state, "22", 2) == 0 || qstrncmp(state, "23", 2) == 0);
}

// What the program sets on every connection it opens, before the connection string so that
// an administrator's own value there wins.
struct Limits {
    explicit Limits(const ServerAddress& address)
        : connect(QByteArray::number(address.connectTimeout)),
          statement(QByteArray::number(address.statementTimeout)),
          userTimeout(QByteArray::number(address.statementTimeout * 1000)),
          options("-c statement_timeout=" + statement +
                  "s -c idle_in_transaction_session_timeout=" + statement + "s") {}
    // Members are initialised in the order of their declaration, and options is built from
    // statement, so statement must stay above it. A statementTimeout of 5 gives a userTimeout of
    // 5000, in milliseconds, and a statement_timeout of 5s.
    QByteArray connect;
    QByteArray statement;
    QByteArray userTimeout;
    QByteArray options;
};

PGconn* connectWith(const ServerAddress& address, const QByteArray& password) {
    // The arrays below hold bare pointers into limits, connection, role and password, so all four
    // must live until connectdbParams returns.
    const Limits limits(address);
    const QByteArray connection = address.connection.toUtf8();
    const QByteArray role = address.role.toUtf8();
    // A server gone silent (a pulled cable, a stopped machine) is noticed by the keep-alives
    // within the statement's time.
    std::vector<const char*> keywords = {"connect_timeout",  "keepalives",
                                         "keepalives_idle",  "keepalives_interval",
                                         "keepalives_count", "tcp_user_timeout",
                                         "options",          "client_encoding",
                                         "dbname",           "fallback_application_name"};
    // Values pair with keywords by position: an entry added to one list needs its partner at the
    // same place in the other.
    std::vector<const char*> values = {limits.connect.constData(),
                                       "1",
                                       limits.statement.constData(),
                                       "1",
                                       "3",
                                       limits.userTimeout.constData(),
                                       limits.options.constData(),
                                       "UTF8",
                                       connection.constData(),
                                       "ekzamenator"};
    // libpq lets the later of two entries win, so a role placed after dbname overrides a user
    // named in the connection string.
    if (!role.isEmpty()) {
        keywords.push_back("user");
        values.push_back(role.constData());
    }
    if (!password.isEmpty()) {
        keywords.push_back("password");
        values.push_back(password.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument makes libpq expand dbname as a connection string instead of taking it for
    // a database name. The connection handed back must be finished even when the login failed.
    return libpq().connectdbParams(keywords.data(), values.data(), 1);
}

}  // namespace

std::map<QByteArray, QByteArray> connectionOptions(const QString& connection, QString* error) {
    char* message = nullptr;
    const ConnectionOptions options(
        libpq().conninfoParse(connection.toUtf8().constData(), &message), libpq().conninfoFree);
    std::map<QByteArray, QByteArray> set;
    // The error text is written only on this path, so callers take an empty one for success. A
    // null message means that libpq had no memory to report with.
    if (!options) {
        *error = message ? serverMessage(message) : u"нет памяти"_s;
        libpq().freemem(message);
        return set;
    }
    // The array lists the keywords libpq knows, set or not, and ends with a null keyword. Empty
    // values are dropped: host=lab port='' yields host alone.
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (option->val && *option->val) set[option->keyword] = option->val;
    return set;
}

void failOnServer(const QString& detail) {
    throw platform::EDatabaseError(u"Ошибка сервера результатов: %1"_s.arg(detail));
}

QString connectionProblem(const QString& connection) {
    QString error;
    const auto options = connectionOptions(connection, &error);
    // A failed parse leaves the options empty, so it has to be reported before the password check,
    // which would find nothing.
    if (!error.isEmpty())
        return u"строка подключения к серверу результатов неверна: %1"_s.arg(error);
    if (options.count("password"))
        return u"в строке подключения к серверу результатов не должно быть пароля: его берут из "
               u"файла ~/.pgpass"_s;
    return QString();
}

QString identityProblem(const QString& connection) {
    QString error;
    const auto options = connectionOptions(connection, &error);
    const auto value = [&options](const char* keyword) {
        const auto found = options.find(keyword);
        return found == options.end() ? QByteArray() : found->second;
    };
    // Unix sockets lead to this computer's own server; no host at all means one.
    bool local = value("hostaddr").isEmpty();
    // One remote entry makes the whole list remote: "/tmp,lab1" is not local. A missing host
    // splits into a single empty entry and stays local.
    for (const QByteArray& host : value("host").split(','))
        local = local && (host.isEmpty() || host.startsWith('/') || host.startsWith('@'));
    // A string that does not parse gets an empty answer here; connectionProblem is the one that
    // reports it.
    if (!error.isEmpty() || local || value("sslmode") == "verify-full" ||
        value("channel_binding") == "require")
        return QString();
    return u"строка подключения к серверу результатов не проверяет, что сервер настоящий: "
           u"пароль может получить подставной сервер. Добавьте в неё sslmode=verify-full и "
           u"sslrootcert=<корневой сертификат школы> (или channel_binding=require)"_s;
}

bool loginAccepted(const ServerAddress& address) {
    // Without a password of its own libpq would look one up in the password file.
    if (address.password.isEmpty()) return false;
    if (const QString problem = connectionProblem(address.connection); !problem.isEmpty())
        throw platform::EDatabaseError(problem);
    // The password goes along at the first attempt, unlike in ServerLink, which first tries
    // without it.
    PGconn* connection = connectWith(address, address.password.toUtf8());
    const auto finish = qScopeGuard([connection] { libpq().finish(connection); });
    if (libpq().status(connection) == CONNECTION_OK) return true;
    // The server asked for the password and refused it.
    if (libpq().connectionUsedPassword(connection)) return false;
    // No password was used before the failure, so it tells nothing about the password and is
    // thrown instead of answered with false.
    throw platform::EDatabaseError(u"Сервер результатов недоступен: %1"_s.arg(
        serverMessage(libpq().errorMessage(connection))));
}

ServerLink::ServerLink(const ServerAddress& address) : statementTimeout_(address.statementTimeout) {
    if (const QString problem = connectionProblem(address.connection); !problem.isEmpty())
        throw platform::EDatabaseError(problem);
    connection_ = connectWith(address, QByteArray());
    // The password file or the server's own rules come first; the typed password only when
    // the server asks for one.
    if (libpq().status(connection_) != CONNECTION_OK &&
        libpq().connectionNeedsPassword(connection_) && !address.password.isEmpty()) {
        // A failed connection still holds memory, so it is finished before the pointer is
        // overwritten.
        libpq().finish(connection_);
        connection_ = connectWith(address, address.password.toUtf8());
    }
    if (libpq().status(connection_) != CONNECTION_OK) {
        // The message and the password flag are read before finish, which frees the connection
        // they come from. The destructor does not run when a constructor throws, so the connection
        // must be finished here.
        const QString detail = serverMessage(libpq().errorMessage(connection_));
        const bool passwordMissing = libpq().connectionNeedsPassword(connection_);
        libpq().finish(connection_);
        connection_ = nullptr;
        const QString text = u"Сервер результатов недоступен: %1"_s.arg(detail);
        if (passwordMissing) throw EPasswordMissing(text);
        throw platform::EDatabaseError(text);
    }
    // Statements go out without blocking, so that a silent server cannot hold them.
    libpq().setnonblocking(connection_, 1);
    // The server's notices (a shutdown on its way) are no concern of the learner's terminal.
    libpq().setNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

ServerLink::~ServerLink() { libpq().finish(connection_); }

namespace {

// The parameters' texts for libpq: null pointers for NULL.
std::vector<const char*> texts(const std::vector<Parameter>& parameters) {
    // The pointers lead into the caller's parameters, which must outlive the send.
    std::vector<const char*> values;
    for (const Parameter& parameter : parameters)
        values.push_back(parameter ? parameter->constData() : nullptr);
    return values;
}

}  // namespace

PGresult* ServerLink::exec(const QByteArray& sql, const std::vector<Parameter>& parameters) {
    const std::vector<const char*> values = texts(parameters);
    // The null type list leaves the parameters' types to the server, and the final 0 asks for the
    // results as text.
    if (!libpq().sendQueryParams(connection_, sql.constData(), int(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0))
        failOnServer(lastError());
    return awaitResult();
}

void ServerLink::run(const QByteArray& sql, const std::vector<Parameter>& parameters) {
    libpq().clear(exec(sql, parameters));
}

void ServerLink::runScript(const QByteArray& sql) {
    // Unlike sendQueryParams, sendQuery takes several statements in one text; awaitResult then
    // reads all their results.
    if (!libpq().sendQuery(connection_, sql.constData())) failOnServer(lastError());
    libpq().clear(awaitResult());
}

void ServerLink::prepare(const QByteArray& name, const QByteArray& sql, int parameterCount) {
    if (!libpq().sendPrepare(connection_, name.constData(), sql.constData(), parameterCount,
                             nullptr))
        failOnServer(lastError());
    libpq().clear(awaitResult());
}

PGresult* ServerLink::execPrepared(const QByteArray& name,
                                   const std::vector<Parameter>& parameters) {
    const std::vector<const char*> values = texts(parameters);
    if (!libpq().sendQueryPrepared(connection_, name.constData(), int(values.size()), values.data(),
                                   nullptr, nullptr, 0))
        failOnServer(lastError());
    return awaitResult();
}

PGresult* ServerLink::execRepeated(const QByteArray& sql,
                                   const std::vector<Parameter>& parameters) {
    const auto found = repeated_.find(sql);
    if (found != repeated_.end()) return execPrepared(found->second, parameters);
    // Entries are never removed, so the map's size gives a fresh number: with two statements
    // known, the next is repeated_3.
    const QByteArray name = "repeated_" + QByteArray::number(qsizetype(repeated_.size()) + 1);
    prepare(name, sql, int(parameters.size()));
    // Recorded only after prepare succeeded; a statement that failed to prepare is tried afresh at
    // its next run.
    repeated_.emplace(sql, name);
    return execPrepared(name, parameters);
}

// Sends what is queued and waits for every result of the statement, each wait bounded by the
// statement's time; hands back the first failure, or else the last result.
PGresult* ServerLink::awaitResult() {
    // One deadline covers sending and receiving together: of 5 s, 3 s spent on flushing leave 2 s
    // for the answer.
    const QDeadlineTimer deadline(qint64(statementTimeout_) * 1000);
    const auto waitUntilDeadline = [&](short events) {
        pollfd socket{libpq().socket(connection_), events, 0};
        // The remaining time stops at 0, so a late poll returns at once; a negative timeout would
        // make it wait forever.
        const int ready = ::poll(&socket, 1, int(deadline.remainingTime()));
        if (ready == 0) giveUp(u"сервер не ответил за %1 с"_s.arg(statementTimeout_));
    };
    // flush gives 0 once everything is sent, 1 while data remains and -1 on failure.
    for (int flushed = libpq().flush(connection_); flushed != 0;
         flushed = libpq().flush(connection_)) {
        if (flushed < 0) failOnServer(lastError());
        waitUntilDeadline(POLLOUT);
    }
    const auto succeeded = [](const PGresult* result) {
        return libpq().resultStatus(result) == PGRES_TUPLES_OK ||
               libpq().resultStatus(result) == PGRES_COMMAND_OK;
    };
    PGresult* kept = nullptr;
    // Waiting and checking may throw with a result in hand, which this guard clears. The exchange
    // at the end empties kept, so a result handed back is left for the caller to clear.
    const auto clearKept = qScopeGuard([&kept] { libpq().clear(kept); });
    for (;;) {
        // getResult would block while libpq is busy, past any deadline, so input is read until it
        // no longer is.
        while (libpq().isBusy(connection_)) {
            waitUntilDeadline(POLLIN);
            if (!libpq().consumeInput(connection_)) failOnServer(lastError());
        }
        PGresult* result = libpq().getResult(connection_);
        // Null marks the end of the statement; libpq takes no new one before it has been read.
        if (!result) break;
        // A success followed by an error and another result keeps the error; two successes keep
        // the second.
        if (kept && !succeeded(kept)) {
            libpq().clear(result);
        } else {
            libpq().clear(kept);
            kept = result;
        }
    }
    check(kept);
    return std::exchange(kept, nullptr);
}

void ServerLink::giveUp(const QString& why) {
    // The connection is in the middle of a statement the server may still finish: it is
    // closed, which also tells the server once it listens again.
    libpq().finish(connection_);
    // The null pointer marks the link as given up: broken() then answers true, and lastError turns
    // to lostReason_.
    connection_ = nullptr;
    lostReason_ = why;
    throw EServerTimeout(u"Сервер результатов недоступен: %1"_s.arg(why));
}

void ServerLink::check(PGresult* result) const {
    const ExecStatusType status = libpq().resultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return;
    // Without a result there is no message of its own to read, so the connection's is used.
    if (!result) failOnServer(lastError());
    const QString detail = serverMessage(libpq().resultErrorMessage(result));
    if (refusedForContent(result))
        throw EServerRefusal(u"Сервер результатов не принял данные: %1"_s.arg(detail));
    failOnServer(detail);
}

bool ServerLink::broken() const { return libpq().status(connection_) != CONNECTION_OK; }

QString ServerLink::lastError() const {
    if (!connection_) return lostReason_;
    return serverMessage(libpq().errorMessage(connection_));
}

// A setting the server did not report comes back as a null pointer, which becomes an empty text.
QString ServerLink::serverSetting(const char* name) const {
    return QString::fromUtf8(libpq().parameterStatus(connection_, name));
}

}  // namespace store::server
