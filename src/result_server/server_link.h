#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// One connection to the results server over libpq. Passwords never travel in the connection
// string: libpq takes them from the user's password file, or a password typed in this session
// is handed to it as a parameter of its own.
namespace store::server {

struct ServerAddress {
    QString connection;  // libpq connection string, without a password
    QString role;        // the user to log in as instead of the connection string's; may be empty
    QString password;    // typed in this session; used only when the server asks for one
};

// Why a connection string cannot be used, or an empty text when it can: it must parse and
// must hold no password.
QString connectionProblem(const QString& connection);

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
    // Fails with EDatabaseError unless the result holds rows or reports a done command.
    void check(pg_result* result) const;
    // Whether the connection broke, rather than the server refusing a statement.
    bool broken() const;
    QString lastError() const;

  private:
    pg_conn* connection_ = nullptr;
};

// Fails with the message the user sees for a server error.
[[noreturn]] void failOnServer(const QString& detail);

}  // namespace store::server
