#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "platform_core/error.h"

struct pg_conn;
struct pg_result;

// One connection to the results server over libpq. Passwords never travel in the connection
// string: libpq takes them from the user's password file, or a password typed in this session
// is handed to it as a parameter of its own. Every call waits for the server a bounded time.
namespace store::server {

struct ServerAddress {
    QString connection;  // libpq connection string, without a password
    QString role;        // the user to log in as instead of the connection string's; may be empty
    QString password;    // typed in this session; used only when the server asks for one
    // Seconds to wait for a connection and for the answer to each statement; the server is
    // told the same, so that it drops a statement or an idle transaction the program gave up.
    int connectTimeout = 5;
    int statementTimeout = 5;
};

// Why a connection string cannot be used, or an empty text when it can: it must parse and
// must hold no password.
QString connectionProblem(const QString& connection);

// The options a connection string sets, by keyword; empty, with the reason in error, when it
// does not parse.
std::map<QByteArray, QByteArray> connectionOptions(const QString& connection, QString* error);

// Why a lab's connection string would hand a password to a server whose identity is not
// checked, or an empty text when it would not.
QString identityProblem(const QString& connection);

// Whether the server lets the address's user in with exactly the address's password, never one
// from the password file; a server that admits the user without asking for a password (a
// certificate, the system's own user) admits it too. Fails with EDatabaseError when the
// server cannot be reached or refuses for another reason.
bool loginAccepted(const ServerAddress& address);

// The server did not answer in time; the connection was given up.
class EServerTimeout : public platform::EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// The server asked for a password and none was at hand (no line of the password file fits).
class EPasswordMissing : public platform::EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// The server refused a statement for the values it carried, not for being away: sending it
// again would be refused again.
class EServerRefusal : public platform::EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// A text parameter of a statement; nothing for NULL.
using Parameter = std::optional<QByteArray>;

class ServerLink {
  public:
    // Fails with EDatabaseError when the server cannot be reached or refuses the login.
    explicit ServerLink(const ServerAddress& address);
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;
    ~ServerLink();

    pg_conn* handle() const { return connection_; }
    // Runs a statement with text parameters and hands back its result, which the caller
    // clears; fails with EDatabaseError naming what went wrong.
    pg_result* exec(const QByteArray& sql, const std::vector<Parameter>& parameters = {});
    void run(const QByteArray& sql, const std::vector<Parameter>& parameters = {});
    // Runs several statements without parameters, as one text.
    void runScript(const QByteArray& sql);
    // A prepared statement of this connection, and a run of it.
    void prepare(const QByteArray& name, const QByteArray& sql, int parameterCount);
    pg_result* execPrepared(const QByteArray& name, const std::vector<Parameter>& parameters);
    // Runs a statement that the connection runs again and again: prepared at its first run, so
    // that the server parses and plans it once.
    pg_result* execRepeated(const QByteArray& sql, const std::vector<Parameter>& parameters);
    // Whether the connection broke, rather than the server refusing a statement.
    bool broken() const;
    QString lastError() const;
    // The server's setting reported at the login, such as server_encoding.
    QString serverSetting(const char* name) const;

  private:
    pg_result* awaitResult();
    [[noreturn]] void giveUp(const QString& why);
    void check(pg_result* result) const;

    pg_conn* connection_ = nullptr;
    int statementTimeout_ = 0;
    QString lostReason_;                         // why the connection was given up
    std::map<QByteArray, QByteArray> repeated_;  // the name of each statement prepared for it
};

// Fails with the message the user sees for a server error.
[[noreturn]] void failOnServer(const QString& detail);

}  // namespace store::server
