#include "result_server/result_delivery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <memory>
#include <vector>

#include "platform_core/error.h"
#include "result_server/server_schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace store::server {
namespace {

std::unique_ptr<sqlite::Connection> openKeeping() {
    const QString path = keepingPath();
    QDir().mkpath(QFileInfo(path).path());
    // The connection writes every change through to the disk before it returns.
    auto db = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Mode::Create);
    db->run(
        QStringLiteral("CREATE TABLE IF NOT EXISTS kept (id TEXT PRIMARY KEY, test TEXT NOT "
                       "NULL, host TEXT NOT NULL, name TEXT NOT NULL, moment TEXT NOT NULL, "
                       "ball INTEGER NOT NULL)"));
    return db;
}

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Whether this process may have results kept: so that a grading after the others were sent
// opens no file. Unknown at the start, which sends whatever an earlier run left.
bool& mayHoldKept() {
    static bool unknownOrKept = true;
    return unknownOrKept;
}

void keep(sqlite::Connection& db, const Result& result) {
    mayHoldKept() = true;
    db.query(QStringLiteral("INSERT INTO kept (id, test, host, name, moment, ball) VALUES "
                            "(?, ?, ?, ?, ?, ?)"))
        .bindAll({idText(result.id), result.test, result.host, result.name,
                  result.moment.toString(kStoredDateTimeFormat), qlonglong(result.ball)})
        .run();
}

std::vector<Result> keptResults(sqlite::Connection& db) {
    std::vector<Result> results;
    auto query = db.query(
        QStringLiteral("SELECT id, test, host, name, moment, ball FROM kept ORDER BY rowid"));
    while (query.next())
        results.push_back({QUuid::fromString(query.text(0)), query.text(1), query.text(2),
                           query.text(3),
                           QDateTime::fromString(query.text(4), kStoredDateTimeFormat),
                           qint32(query.integer(5))});
    return results;
}

void forget(sqlite::Connection& db, const QUuid& id) {
    db.query(QStringLiteral("DELETE FROM kept WHERE id = ?")).bind(1, QVariant(idText(id))).run();
}

// A result the server has already (sent before, its answer lost) is left as it is.
void send(ServerLink& link, const Result& result) {
    link.run("INSERT INTO " + kResultsTable.toUtf8() + " (uid, test, host, " +
                 sentResultColumns().toUtf8() +
                 ") VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
             {idText(result.id).toUtf8(), result.test.toUtf8(), result.host.toUtf8(),
              result.name.toUtf8(), result.moment.toString(kStoredDateTimeFormat).toUtf8(),
              QByteArray::number(result.ball)});
}

// The connection of the last delivery, kept for the next: a lab PC grades one result after
// another, and a connection costs the server a process.
std::unique_ptr<ServerLink>& lastLink(const ServerAddress& address) {
    static ServerAddress linked;
    static std::unique_ptr<ServerLink> link;
    const bool sameServer = linked.connection == address.connection && linked.role == address.role;
    if (!sameServer || (link && link->broken())) link.reset();
    linked = address;
    return link;
}

ServerLink& connected(const ServerAddress& address) {
    std::unique_ptr<ServerLink>& link = lastLink(address);
    if (!link) link = std::make_unique<ServerLink>(address);
    return *link;
}

// A connection kept from before may have broken since (a restarted server): one more try on a
// new one. The id makes the second try harmless if the first one arrived after all.
void sendNow(const ServerAddress& address, const Result& result) {
    const bool reused = lastLink(address) != nullptr;
    try {
        send(connected(address), result);
        return;
    } catch (const platform::EDatabaseError&) {
        lastLink(address).reset();
        if (!reused) throw;
    }
    send(connected(address), result);
}

int sendAll(sqlite::Connection& db, const ServerAddress& address) {
    const std::vector<Result> results = keptResults(db);
    if (results.empty()) {
        mayHoldKept() = false;
        return 0;
    }
    ServerLink* link = nullptr;
    try {
        link = &connected(address);
    } catch (const platform::EDatabaseError&) {
        return 0;  // the server is away: the results wait for the next time
    }
    int sent = 0;
    for (const Result& result : results) {
        try {
            send(*link, result);
        } catch (const platform::EDatabaseError&) {
            if (link->broken()) break;
            continue;  // refused by the server: kept, so that an administrator can see it
        }
        forget(db, result.id);
        ++sent;
    }
    if (sent == int(results.size())) mayHoldKept() = false;
    return sent;
}

}  // namespace

QString keepingPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ekzamenator/results-to-send.db");
}

Result gradedResult(const QString& test, const QString& name, const QDateTime& moment,
                    qint32 ball) {
    return {QUuid::createUuid(), test, QSysInfo::machineHostName(), name, moment, ball};
}

Delivery deliver(const ServerAddress& address, const Result& result) {
    try {
        sendNow(address, result);
    } catch (const platform::EDatabaseError&) {
        keep(*openKeeping(), result);
        return Delivery::Kept;
    }
    if (!mayHoldKept()) return Delivery::Sent;
    if (QFile::exists(keepingPath()))
        sendAll(*openKeeping(), address);
    else
        mayHoldKept() = false;
    return Delivery::Sent;
}

int sendKept(const ServerAddress& address) {
    if (!QFile::exists(keepingPath())) return 0;
    const std::unique_ptr<sqlite::Connection> db = openKeeping();
    return sendAll(*db, address);
}

int keptCount() {
    if (!QFile::exists(keepingPath())) return 0;
    const std::unique_ptr<sqlite::Connection> db = openKeeping();
    auto query = db->query(QStringLiteral("SELECT count(*) FROM kept"));
    return query.next() ? int(query.integer(0)) : 0;
}

}  // namespace store::server
