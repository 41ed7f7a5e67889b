#include "result_server/result_delivery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <memory>
#include <vector>

#include "platform_core/error.h"
#include "result_server/libpq.h"
#include "result_server/server_schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace store::server {
namespace {

using store::AttemptRow;

std::unique_ptr<sqlite::Connection> openKeeping() {
    const QString path = keepingPath();
    QDir().mkpath(QFileInfo(path).path());
    // The connection writes every change through to the disk before it returns.
    auto db = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Mode::Create);
    db->run(
        QStringLiteral("CREATE TABLE IF NOT EXISTS kept (id TEXT PRIMARY KEY, test TEXT NOT "
                       "NULL, host TEXT NOT NULL, name TEXT NOT NULL, moment TEXT NOT NULL, "
                       "ball INTEGER NOT NULL)"));
    db->run(
        QStringLiteral("CREATE TABLE IF NOT EXISTS kept_answers (id TEXT NOT NULL, seq INTEGER NOT "
                       "NULL, number INTEGER NOT NULL, qid INTEGER NOT NULL, aid INTEGER, ball "
                       "INTEGER NOT NULL, sec INTEGER NOT NULL, PRIMARY KEY (id, seq))"));
    return db;
}

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Whether this process may have results kept: so that a grading after the others were sent
// opens no file. Unknown at the start, which sends whatever an earlier run left.
bool& mayHoldKept() {
    static bool unknownOrKept = true;
    return unknownOrKept;
}

// The result and its answers are kept together or not at all.
void keep(sqlite::Connection& db, const Result& result) {
    mayHoldKept() = true;
    db.writeTransaction([&] {
        db.query(QStringLiteral("INSERT INTO kept (id, test, host, name, moment, ball) VALUES "
                                "(?, ?, ?, ?, ?, ?)"))
            .bindAll({idText(result.id), result.test, result.host, result.name,
                      result.moment.toString(kStoredDateTimeFormat), qlonglong(result.ball)})
            .run();
        qint64 seq = 0;
        for (const AttemptRow& row : result.answers)
            db.query(QStringLiteral("INSERT INTO kept_answers (id, seq, number, qid, aid, ball, "
                                    "sec) VALUES (?, ?, ?, ?, ?, ?, ?)"))
                .bindAll({idText(result.id), ++seq, row.number, row.qid,
                          row.aid ? QVariant(*row.aid) : QVariant(), row.ball, row.sec})
                .run();
    });
}

std::vector<AttemptRow> keptAnswers(sqlite::Connection& db, const QString& id) {
    std::vector<AttemptRow> answers;
    auto query = db.query(QStringLiteral(
        "SELECT number, qid, aid, ball, sec FROM kept_answers WHERE id = ? ORDER BY seq"));
    query.bind(1, QVariant(id));
    while (query.next()) {
        std::optional<qint64> aid;
        query.wholeNumber(2, aid);
        answers.push_back({qint32(query.integer(0)), query.integer(1), aid,
                           qint32(query.integer(3)), qint32(query.integer(4))});
    }
    return answers;
}

std::vector<Result> keptResults(sqlite::Connection& db) {
    std::vector<Result> results;
    {
        auto query = db.query(
            QStringLiteral("SELECT id, test, host, name, moment, ball FROM kept ORDER BY rowid"));
        while (query.next())
            results.push_back({QUuid::fromString(query.text(0)),
                               query.text(1),
                               query.text(2),
                               query.text(3),
                               QDateTime::fromString(query.text(4), kStoredDateTimeFormat),
                               qint32(query.integer(5)),
                               {}});
    }
    for (Result& result : results) result.answers = keptAnswers(db, idText(result.id));
    return results;
}

void forget(sqlite::Connection& db, const QUuid& id) {
    db.writeTransaction([&] {
        for (const char* table : {"kept", "kept_answers"})
            db.query(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(QLatin1String(table)))
                .bind(1, QVariant(idText(id)))
                .run();
    });
}

// The columns of the answers as arrays of the server, one element per answer.
std::vector<Parameter> answerArrays(const std::vector<AttemptRow>& answers) {
    QStringList seq, number, qid, aid, ball, sec;
    for (const AttemptRow& row : answers) {
        seq << QString::number(seq.size() + 1);
        number << QString::number(row.number);
        qid << QString::number(row.qid);
        aid << (row.aid ? QString::number(*row.aid) : QStringLiteral("NULL"));
        ball << QString::number(row.ball);
        sec << QString::number(row.sec);
    }
    std::vector<Parameter> arrays;
    for (const QStringList* column : {&seq, &number, &qid, &aid, &ball, &sec})
        arrays.push_back((u'{' + column->join(u',') + u'}').toUtf8());
    return arrays;
}

void sendAnswers(ServerLink& link, const Result& result) {
    std::vector<Parameter> parameters{idText(result.id).toUtf8()};
    for (Parameter& array : answerArrays(result.answers)) parameters.push_back(std::move(array));
    link.run("INSERT INTO " + kAttemptsTable.toUtf8() +
                 " (uid, \"Seq\", \"Number\", \"Qid\", \"Aid\", \"Ball\", \"Sec\") "
                 "SELECT $1::uuid, * FROM unnest($2::integer[], $3::integer[], $4::bigint[], "
                 "$5::bigint[], $6::integer[], $7::integer[])",
             parameters);
}

// A result the server has already (sent before, its answer lost) is left as it is, with the
// answers that came with it: the result and its answers go in one transaction.
void send(ServerLink& link, const Result& result) {
    link.run("BEGIN");
    try {
        PGresult* inserted =
            link.exec("INSERT INTO " + kResultsTable.toUtf8() + " (uid, test, host, " +
                          sentResultColumns().toUtf8() +
                          ") VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
                      {idText(result.id).toUtf8(), result.test.toUtf8(), result.host.toUtf8(),
                       result.name.toUtf8(), result.moment.toString(kStoredDateTimeFormat).toUtf8(),
                       QByteArray::number(result.ball)});
        const bool isNew = QByteArray(libpq().cmdTuples(inserted)) == "1";
        libpq().clear(inserted);
        if (isNew && !result.answers.empty()) sendAnswers(link, result);
        link.run("COMMIT");
    } catch (...) {
        libpq().clear(libpq().exec(link.handle(), "ROLLBACK"));
        throw;
    }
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

Result gradedResult(const QString& test, const QString& name, const QDateTime& moment, qint32 ball,
                    std::vector<AttemptRow> answers) {
    return {QUuid::createUuid(), test, QSysInfo::machineHostName(), name, moment, ball,
            std::move(answers)};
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
