#include "result_server/server_link.h"

#include <QScopeGuard>
#include <memory>

#include "platform_core/error.h"
#include "result_server/libpq.h"

namespace store::server {
namespace {

// A lab PC whose server is away waits this long before it keeps the result itself.
const char* const kConnectTimeoutSeconds = "5";

using ConnectionOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

QString serverMessage(const char* text) { return QString::fromUtf8(text).trimmed(); }

PGconn* connectWith(const ServerAddress& address, const QByteArray& password) {
    const QByteArray connection = address.connection.toUtf8();
    const QByteArray role = address.role.toUtf8();
    // Later parameters override earlier ones; the connection string's own timeout wins.
    std::vector<const char*> keywords = {"connect_timeout", "dbname", "fallback_application_name"};
    std::vector<const char*> values = {kConnectTimeoutSeconds, connection.constData(),
                                       "ekzamenator"};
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
    return libpq().connectdbParams(keywords.data(), values.data(), 1);
}

}  // namespace

void failOnServer(const QString& detail) {
    throw platform::EDatabaseError(QStringLiteral("Ошибка сервера результатов: %1").arg(detail));
}

QString connectionProblem(const QString& connection) {
    char* error = nullptr;
    const ConnectionOptions options(libpq().conninfoParse(connection.toUtf8().constData(), &error),
                                    libpq().conninfoFree);
    if (!options) {
        const QString detail = error ? serverMessage(error) : QStringLiteral("нет памяти");
        libpq().freemem(error);
        return QStringLiteral("строка подключения к серверу результатов неверна: %1").arg(detail);
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
            return QStringLiteral(
                "в строке подключения к серверу результатов не должно быть пароля: его берут из "
                "файла ~/.pgpass");
    return QString();
}

ServerLink::ServerLink(const ServerAddress& address) {
    if (const QString problem = connectionProblem(address.connection); !problem.isEmpty())
        throw platform::EDatabaseError(problem);
    connection_ = connectWith(address, QByteArray());
    // The password file or the server's own rules come first; the typed password only when
    // the server asks for one.
    if (libpq().status(connection_) != CONNECTION_OK &&
        libpq().connectionNeedsPassword(connection_) && !address.password.isEmpty()) {
        libpq().finish(connection_);
        connection_ = connectWith(address, address.password.toUtf8());
    }
    if (libpq().status(connection_) != CONNECTION_OK) {
        const QString detail = serverMessage(libpq().errorMessage(connection_));
        libpq().finish(connection_);
        connection_ = nullptr;
        throw platform::EDatabaseError(
            QStringLiteral("Сервер результатов недоступен: %1").arg(detail));
    }
    libpq().setClientEncoding(connection_, "UTF8");
    // The server's notices (a shutdown on its way) are no concern of the learner's terminal.
    libpq().setNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

ServerLink::~ServerLink() { libpq().finish(connection_); }

PGresult* ServerLink::exec(const QByteArray& sql, const std::vector<Parameter>& parameters) {
    std::vector<const char*> values;
    for (const Parameter& parameter : parameters)
        values.push_back(parameter ? parameter->constData() : nullptr);
    PGresult* result = libpq().execParams(connection_, sql.constData(), int(values.size()), nullptr,
                                          values.data(), nullptr, nullptr, 0);
    try {
        check(result);
    } catch (...) {
        libpq().clear(result);
        throw;
    }
    return result;
}

void ServerLink::run(const QByteArray& sql, const std::vector<Parameter>& parameters) {
    libpq().clear(exec(sql, parameters));
}

void ServerLink::runScript(const QByteArray& sql) {
    PGresult* result = libpq().exec(connection_, sql.constData());
    const auto clear = qScopeGuard([result] { libpq().clear(result); });
    check(result);
}

void ServerLink::check(PGresult* result) const {
    const ExecStatusType status = libpq().resultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return;
    failOnServer(result ? serverMessage(libpq().resultErrorMessage(result)) : lastError());
}

bool ServerLink::broken() const { return libpq().status(connection_) != CONNECTION_OK; }

QString ServerLink::lastError() const { return serverMessage(libpq().errorMessage(connection_)); }

}  // namespace store::server
