#include "result_server/result_delivery.h"

#include <unistd.h>

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform_core/error.h"
#include "result_server/kept_shares.h"
#include "result_server/libpq.h"
#include "result_server/published_tests.h"
#include "result_server/sending_problem.h"
#include "result_server/server_clock.h"
#include "result_server/server_schema.h"
#include "result_server/waiting_pcs.h"
#include "store/sqlite_file.h"
#include "store/table.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

using store::AttemptRow;

// How many kept results a program takes at a time and sends in one statement.
constexpr int kBatch = 500;
// A run goes in calls of its own, one after another: a program takes fewer of them at a time.
constexpr int kRunShare = 20;

const QString kColumns = u"id, test, host, name, moment, ball"_s;
const QString kColumnTypes =
    u"id TEXT PRIMARY KEY, test TEXT NOT NULL, host TEXT NOT NULL, name TEXT NOT NULL, moment "
    u"TEXT NOT NULL, ball INTEGER NOT NULL"_s;

const QStringList kKeepingTables{u"kept"_s, u"kept_answers"_s, u"refused"_s, u"kept_runs"_s};

bool holdsKeepingTables(sqlite::Connection& db) {
    auto query = db.query(
        u"SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('%1')"_s.arg(
            kKeepingTables.join(u"', '"_s)));
    return query.next() && query.integer(0) == kKeepingTables.size();
}

// Results wait in "kept" with their answers in "kept_answers"; those the server refused for
// their contents lie in "refused" with the server's reason, for an administrator, and are not
// sent again.
std::unique_ptr<sqlite::Connection> openKeeping() {
    const QString path = keepingPath();
    QDir().mkpath(QFileInfo(path).path());
    // The connection writes every change through to the disk before it returns.
    auto db = std::make_unique<sqlite::Connection>(path, sqlite::Connection::Mode::Create);
    // Several programs of one user share the file: the write lock is taken only where tables
    // are missing, and then first, since one that read before it wrote could find the lock
    // taken and give up at once.
    if (holdsKeepingTables(*db)) return db;
    db->writeTransaction([&db] {
        db->run(u"CREATE TABLE IF NOT EXISTS kept (%1)"_s.arg(kColumnTypes));
        db->run(
            u"CREATE TABLE IF NOT EXISTS kept_answers (id TEXT NOT NULL, seq INTEGER NOT NULL, "
            u"number INTEGER NOT NULL, qid INTEGER NOT NULL, aid INTEGER, ball INTEGER NOT NULL, "
            u"sec INTEGER NOT NULL, PRIMARY KEY (id, seq))"_s);
        db->run(
            u"CREATE TABLE IF NOT EXISTS refused (%1, reason TEXT NOT NULL)"_s.arg(kColumnTypes));
        // Runs of the server, their choices in "kept_answers".
        db->run(
            u"CREATE TABLE IF NOT EXISTS kept_runs (id TEXT PRIMARY KEY, test TEXT NOT NULL, "
            u"name TEXT NOT NULL, acknowledged INTEGER NOT NULL)"_s);
    });
    return db;
}

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Whether this process may have results kept: so that a grading after the others were sent
// opens no file. Unknown at the start, which sends whatever an earlier run left.
bool& mayHoldKept() {
    static bool unknownOrKept = true;
    return unknownOrKept;
}

std::vector<QVariant> valuesOf(const Result& result) {
    return {idText(result.id),
            result.test,
            result.host,
            result.name,
            result.moment.toString(kStoredDateTimeFormat),
            qlonglong(result.ball)};
}

void insertAnswers(sqlite::Connection& db, const QString& id,
                   const std::vector<AttemptRow>& answers) {
    qint64 seq = 0;
    for (const AttemptRow& row : answers)
        db.query(
              u"INSERT INTO kept_answers (id, seq, number, qid, aid, ball, sec) VALUES "
              u"(?, ?, ?, ?, ?, ?, ?)"_s)
            .bindAll({id, ++seq, row.number, row.qid, row.aid ? QVariant(*row.aid) : QVariant(),
                      row.ball, row.sec})
            .run();
}

// The result and its answers are kept together or not at all.
void keep(sqlite::Connection& db, const Result& result) {
    mayHoldKept() = true;
    db.writeTransaction([&] {
        db.query(u"INSERT INTO kept (%1) VALUES (?, ?, ?, ?, ?, ?)"_s.arg(kColumns))
            .bindAll(valuesOf(result))
            .run();
        insertAnswers(db, idText(result.id), result.answers);
    });
}

// Keeps a result on this computer; fails with EDatabaseError saying that neither the server
// nor this computer holds it.
void keepOrFail(const Result& result, const QString& serverReason) {
    try {
        keep(*openKeeping(), result);
    } catch (const platform::Error& error) {
        throw platform::EDatabaseError(
            u"сервер результатов его не принял (%1), а на этом компьютере его нельзя сохранить "
            u"(%2)"_s.arg(serverReason, error.text()));
    }
}

std::vector<AttemptRow> keptAnswers(sqlite::Connection& db, const QString& id) {
    std::vector<AttemptRow> answers;
    auto query = db.query(
        u"SELECT number, qid, aid, ball, sec FROM kept_answers WHERE id = ? ORDER BY seq"_s);
    query.bind(1, QVariant(id));
    while (query.next()) {
        std::optional<qint64> aid;
        query.wholeNumber(2, aid);
        answers.push_back({qint32(query.integer(0)), query.integer(1), aid,
                           qint32(query.integer(3)), qint32(query.integer(4))});
    }
    return answers;
}

// The kept results of the share, in their order, with their answers.
std::vector<Result> keptResults(sqlite::Connection& db, const Share& share) {
    std::vector<Result> results;
    db.readTogether([&] {
        auto query = db.query(
            u"SELECT %1 FROM kept WHERE rowid BETWEEN ? AND ? ORDER BY rowid"_s.arg(kColumns));
        query.bind(1, share.first).bind(2, share.last);
        while (query.next())
            results.push_back({QUuid::fromString(query.text(0)),
                               query.text(1),
                               query.text(2),
                               query.text(3),
                               QDateTime::fromString(query.text(4), kStoredDateTimeFormat),
                               qint32(query.integer(5)),
                               {}});
        for (Result& result : results) result.answers = keptAnswers(db, idText(result.id));
    });
    return results;
}

// Forgets the results the server has, with their answers, in one transaction.
void forget(sqlite::Connection& db, const std::vector<Result>& results) {
    if (results.empty()) return;
    db.writeTransaction([&] {
        for (const Result& result : results)
            for (const char* table : {"kept", "kept_answers"})
                db.query(u"DELETE FROM %1 WHERE id = ?"_s.arg(QLatin1String(table)))
                    .bind(1, QVariant(idText(result.id)))
                    .run();
    });
}

int keptIn(sqlite::Connection& db) {
    auto query = db.query(u"SELECT count(*) FROM kept"_s);
    return query.next() ? int(query.integer(0)) : 0;
}

// The answers stay beside the refused result, for the administrator who looks at it.
void setRefusedAside(sqlite::Connection& db, const Result& result, const QString& reason) {
    db.writeTransaction([&] {
        db.query(u"INSERT OR IGNORE INTO refused (%1, reason) VALUES (?, ?, ?, ?, ?, ?, ?)"_s.arg(
                     kColumns))
            .bindAll([&] {
                std::vector<QVariant> values = valuesOf(result);
                values.emplace_back(reason);
                return values;
            }())
            .run();
        db.query(u"DELETE FROM kept WHERE id = ?"_s).bind(1, QVariant(idText(result.id))).run();
    });
}

// The values of a result as the server takes them: its moment on the server's clock, and the
// PC's own reading after the others where the server keeps it.
QStringList sentValues(const Result& result, const ServerClock& clock) {
    QStringList values{idText(result.id),
                       result.test,
                       result.host,
                       result.name,
                       onServerClock(result.moment, clock).toString(kStoredDateTimeFormat),
                       QString::number(result.ball)};
    if (clock.keepsPcTime) values << result.moment.toString(kStoredDateTimeFormat);
    return values;
}

// An array of texts as the server reads it: every element quoted, NULL where there is none.
QByteArray arrayLiteral(const QStringList& elements) {
    QByteArray literal = "{";
    for (const QString& element : elements) {
        if (literal.size() > 1) literal += ',';
        if (element.isNull()) {
            literal += "NULL";
            continue;
        }
        QByteArray text = element.toUtf8();
        text.replace('\\', "\\\\").replace('"', "\\\"");
        literal += '"' + text + '"';
    }
    return literal + '}';
}

constexpr const char* kTypes[] = {"uuid",      "text",    "text",     "text",
                                  "timestamp", "integer", "timestamp"};

// The statement that adds results: one result's values as they are, as grading sends them,
// several results' as arrays.
QByteArray insertion(const ServerClock& clock, bool single) {
    QByteArray names = "uid, test, host, " + sentResultColumns().toUtf8();
    if (clock.keepsPcTime) names += ", " + kPcTimeColumn.toUtf8();
    QByteArrayList values;
    for (int i = 0; i < (clock.keepsPcTime ? 7 : 6); ++i)
        values << "$" + QByteArray::number(i + 1) + "::" + kTypes[i] + (single ? "" : "[]");
    const QByteArray source =
        (single ? QByteArray("VALUES (") : QByteArray("SELECT * FROM unnest(")) +
        values.join(", ") + ")";
    return "INSERT INTO " + kResultsTable.toUtf8() + " (" + names + ") " + source +
           " ON CONFLICT DO NOTHING";
}

std::vector<Parameter> insertionParameters(const std::vector<Result>& results,
                                           const ServerClock& clock) {
    std::vector<QStringList> columns;
    for (const Result& result : results) {
        const QStringList values = sentValues(result, clock);
        columns.resize(size_t(values.size()));
        for (size_t i = 0; i < columns.size(); ++i) columns[i] << values[qsizetype(i)];
    }
    std::vector<Parameter> parameters;
    for (const QStringList& column : columns)
        parameters.push_back(results.size() == 1 ? column.front().toUtf8() : arrayLiteral(column));
    return parameters;
}

constexpr const char* kAddResult = "add_result";

// A connection that delivers results, with the server's clock as it was at the opening and
// the statement that adds one result prepared.
struct DeliveryLink {
    explicit DeliveryLink(const ServerAddress& address)
        : link(address), clock(readServerClock(link)) {
        link.prepare(kAddResult, insertion(clock, true), clock.keepsPcTime ? 7 : 6);
    }
    void addResults(const std::vector<Result>& results) {
        const std::vector<Parameter> parameters = insertionParameters(results, clock);
        if (results.size() == 1)
            libpq().clear(link.execPrepared(kAddResult, parameters));
        else
            link.run(insertion(clock, false), parameters);
    }

    ServerLink link;
    ServerClock clock;
};

// The answers of the results as one statement of arrays; those the server holds already stay.
void sendAnswers(ServerLink& link, const std::vector<Result>& results) {
    std::vector<QStringList> columns(7);
    for (const Result& result : results) {
        qint64 seq = 0;
        for (const AttemptRow& row : result.answers) {
            const QStringList values{idText(result.id),
                                     QString::number(++seq),
                                     QString::number(row.number),
                                     QString::number(row.qid),
                                     row.aid ? QString::number(*row.aid) : QString(),
                                     QString::number(row.ball),
                                     QString::number(row.sec)};
            for (size_t i = 0; i < columns.size(); ++i) columns[i] << values[qsizetype(i)];
        }
    }
    if (columns.front().isEmpty()) return;
    std::vector<Parameter> parameters;
    for (const QStringList& column : columns) parameters.push_back(arrayLiteral(column));
    link.run("INSERT INTO " + kAttemptsTable.toUtf8() +
                 " (uid, \"Seq\", \"Number\", \"Qid\", \"Aid\", \"Ball\", \"Sec\") "
                 "SELECT * FROM unnest($1::uuid[], $2::integer[], $3::integer[], $4::bigint[], "
                 "$5::bigint[], $6::integer[], $7::integer[]) ON CONFLICT DO NOTHING",
             parameters);
}

void rollBack(ServerLink& link) noexcept {
    try {
        link.run("ROLLBACK");
    } catch (const platform::Error&) {
        // A broken connection has ended its transaction on the server already.
    }
}

// Results in one statement and their answers in another, in one transaction; results without
// answers in their statement alone, which is all or nothing by itself. A result the server has
// already (sent before, its answer lost) is left as it is, and so are the answers that came
// with it: the learner's login may add rows, never read them.
void sendBatch(DeliveryLink& delivery, const std::vector<Result>& results) {
    const bool answered = std::any_of(results.begin(), results.end(),
                                      [](const Result& result) { return !result.answers.empty(); });
    if (!answered) {
        delivery.addResults(results);
        return;
    }
    ServerLink& link = delivery.link;
    link.run("BEGIN");
    try {
        delivery.addResults(results);
        sendAnswers(link, results);
        link.run("COMMIT");
    } catch (const EServerTimeout&) {
        throw;  // the connection is given up, and with it the transaction
    } catch (const platform::Error&) {
        rollBack(link);
        throw;
    }
}

void send(DeliveryLink& link, const Result& result) { sendBatch(link, {result}); }

// The connection of the last delivery, kept for the next: a lab PC grades one result after
// another, and a connection costs the server a process.
std::unique_ptr<DeliveryLink>& lastLink(const ServerAddress& address) {
    static ServerAddress linked;
    static std::unique_ptr<DeliveryLink> link;
    const bool sameServer = linked.connection == address.connection && linked.role == address.role;
    if (!sameServer || (link && link->link.broken())) link.reset();
    linked = address;
    return link;
}

DeliveryLink& connected(const ServerAddress& address) {
    std::unique_ptr<DeliveryLink>& link = lastLink(address);
    if (!link) link = std::make_unique<DeliveryLink>(address);
    return *link;
}

// A connection kept from before may have broken since (a restarted server): one more try on a
// new one. The id makes the second try harmless if the first one arrived after all. A server
// that did not answer in time is not tried again, so that the learner waits a bounded time.
void sendNow(const ServerAddress& address, const Result& result) {
    const bool reused = lastLink(address) != nullptr;
    try {
        send(connected(address), result);
        return;
    } catch (const EServerTimeout&) {
        lastLink(address).reset();
        throw;
    } catch (const EServerRefusal&) {
        throw;
    } catch (const platform::EDatabaseError&) {
        lastLink(address).reset();
        if (!reused) throw;
    }
    send(connected(address), result);
}

// The results of one batch the server refused for their contents go aside one by one, so
// that the others still reach it; those it took are handed back.
std::vector<Result> sendOneByOne(sqlite::Connection& db, DeliveryLink& link,
                                 const std::vector<Result>& results, QStringList& refusals) {
    std::vector<Result> sent;
    for (const Result& result : results) {
        try {
            send(link, result);
            sent.push_back(result);
        } catch (const EServerRefusal& refusal) {
            setRefusedAside(db, result, refusal.text());
            refusals << u"«%1» (тест «%2»): %3"_s.arg(result.name, result.test, refusal.text());
        }
    }
    return sent;
}

// The server hears what still waits on this computer, for the teacher; a report that does not
// go through changes nothing here.
void tellServer(DeliveryLink& link, sqlite::Connection& db, int waiting, const QString& reason) {
    try {
        auto query = db.query(u"SELECT count(*) FROM refused"_s);
        const int refused = query.next() ? int(query.integer(0)) : 0;
        reportWaiting(link.link, QSysInfo::machineHostName(), waiting, refused, reason);
    } catch (const platform::Error&) {
    }
}

// The results the server took of one share: all of it in one batch, or those of a refused
// batch that it took one by one.
std::vector<Result> sendShare(sqlite::Connection& db, DeliveryLink& link,
                              const std::vector<Result>& share, QStringList& refusals) {
    try {
        sendBatch(link, share);
        return share;
    } catch (const EServerRefusal&) {
        return sendOneByOne(db, link, share, refusals);
    }
}

// What the user is told, each problem in a paragraph of its own.
void addProblem(QString& told, const QString& problem) {
    told += (told.isEmpty() ? QString() : u"\n\n"_s) + problem;
}

// Sends the kept results in the shares that no other program sends; a failure that is not a
// refusal ends the sending and is named in failure. The connection is made for the first
// share taken, and fails with EDatabaseError when the server is away.
int sendShares(sqlite::Connection& db, const ServerAddress& address, DeliveryLink*& link,
               QStringList& refusals, QString& failure) {
    int sent = 0;
    try {
        sendFreeShares(db, Kept::Results, kBatch, [&](const Share& share) {
            const std::vector<Result> results = keptResults(db, share);
            if (results.empty()) return;
            if (!link) link = &connected(address);
            const std::vector<Result> taken = sendShare(db, *link, results, refusals);
            forget(db, taken);
            sent += int(taken.size());
        });
    } catch (const platform::EDatabaseError& error) {
        if (!link) throw;
        failure = error.text();
    }
    return sent;
}

// Sends the kept results that no other program sends; a server away leaves them for the next
// time.
int sendAll(sqlite::Connection& db, const ServerAddress& address, QString* problem) {
    if (keptIn(db) == 0) {
        mayHoldKept() = false;
        return 0;
    }
    DeliveryLink* link = nullptr;
    QStringList refusals;
    QString failure;
    int sent = 0;
    try {
        sent = sendShares(db, address, link, refusals, failure);
    } catch (const platform::EDatabaseError& error) {
        // The server is away: the results wait for the next time.
        const bool passwordMissing = dynamic_cast<const EPasswordMissing*>(&error) != nullptr;
        if (problem) *problem = sendingProblem(address, keptIn(db), error.text(), passwordMissing);
        return 0;
    }
    const int waiting = rowsWaiting(db, Kept::Results, kBatch);
    if (waiting == 0) mayHoldKept() = false;
    if (!link) return 0;  // the other programs of this user send them
    if (const QString encoding = encodingProblem(link->link.serverSetting("server_encoding"));
        problem && !encoding.isEmpty())
        *problem = u"Сервер результатов: %1."_s.arg(encoding);
    if (!link->link.broken())
        tellServer(*link, db, waiting, failure.isEmpty() ? refusals.join(u"\n"_s) : failure);
    if (!failure.isEmpty()) lastLink(address).reset();  // the rest waits for the next time
    if (problem && !refusals.isEmpty())
        addProblem(*problem, refusedProblem(refusals, keepingPath()));
    return sent;
}

// The kept runs of the share, in their order, with their choices.
std::vector<KeptRun> keptRuns(sqlite::Connection& db, const Share& share) {
    std::vector<KeptRun> runs;
    db.readTogether([&] {
        auto query = db.query(
            u"SELECT id, test, name, acknowledged FROM kept_runs WHERE rowid BETWEEN ? AND ? "
            u"ORDER BY rowid"_s);
        query.bind(1, share.first).bind(2, share.last);
        while (query.next())
            runs.push_back(
                {query.text(0).toUtf8(), query.text(1), query.text(2), int(query.integer(3)), {}});
        for (KeptRun& run : runs) run.choices = keptAnswers(db, QString::fromUtf8(run.id));
    });
    return runs;
}

void forgetRun(sqlite::Connection& db, const KeptRun& run) {
    db.writeTransaction([&] {
        for (const char* table : {"kept_runs", "kept_answers"})
            db.query(u"DELETE FROM %1 WHERE id = ?"_s.arg(QLatin1String(table)))
                .bind(1, QVariant(QString::fromUtf8(run.id)))
                .run();
    });
}

// Each choice the server did not confirm goes again. One it refuses was recorded before (its
// confirmation lost on the way) or cannot be: either way the server's record stands, and
// finish_run grades the run once however often it is called.
void sendRun(ServerLink& link, const KeptRun& run) {
    for (int seq = run.acknowledged + 1; seq <= int(run.choices.size()); ++seq) {
        const AttemptRow& choice = run.choices[size_t(seq - 1)];
        try {
            answerRun(link, run.id, seq, choice.aid, choice.sec);
        } catch (const EServerRefusal&) {
        }
    }
    finishRun(link, run.id, run.name);
}

// A run is forgotten only once the server has graded it; a server away keeps the rest.
int sendRuns(sqlite::Connection& db, const ServerAddress& address) {
    int sent = 0;
    try {
        sendFreeShares(db, Kept::Runs, kRunShare, [&](const Share& share) {
            for (const KeptRun& run : keptRuns(db, share)) {
                sendRun(connected(address).link, run);
                forgetRun(db, run);
                ++sent;
            }
        });
    } catch (const platform::EDatabaseError&) {
        lastLink(address).reset();
    }
    return sent;
}

// The keeping file opened, or why it cannot serve: unreadable as a database, damaged, or not
// writable.
struct CheckedKeeping {
    std::unique_ptr<sqlite::Connection> db;
    QString fault;
};

CheckedKeeping checkedKeeping(const QString& path) {
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 || QFileInfo(path).isDir())
        return {nullptr, u"его нельзя записать"_s};
    try {
        std::unique_ptr<sqlite::Connection> db = openKeeping();
        auto check = db->query(u"PRAGMA quick_check"_s);
        if (check.next() && check.text(0) != u"ok"_s) return {nullptr, u"он повреждён"_s};
        return {std::move(db), QString()};
    } catch (const platform::Error& error) {
        return {nullptr, error.text()};
    }
}

// Moves a keeping file that cannot serve out of the way, so that new results can be kept;
// what it holds stays there for an administrator.
QString setAside(const QString& path, const QString& fault) {
    const QString aside = path.chopped(3) + u".damaged-"_s +
                          QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s) + u".db"_s;
    if (QFile::rename(path, aside))
        return u"Файл результатов, ждущих отправки на сервер, «%1» не годится (%2). Он сохранён "
               u"под именем «%3», новые результаты сохраняются в новом файле."_s.arg(path, fault,
                                                                                     aside);
    return u"Файл результатов, ждущих отправки на сервер, «%1» не годится (%2) и не "
           u"переименовывается: результат, который сервер не примет сразу, на этом компьютере "
           u"не сохранится."_s.arg(path, fault);
}

}  // namespace

QString keepingPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/ekzamenator/results-to-send.db"_s;
}

Result gradedResult(const QString& test, const QString& name, const QDateTime& moment, qint32 ball,
                    std::vector<AttemptRow> answers) {
    return {QUuid::createUuid(), test, QSysInfo::machineHostName(), name, moment, ball,
            std::move(answers)};
}

DeliveryOutcome deliver(const ServerAddress& address, const Result& result) {
    try {
        sendNow(address, result);
    } catch (const EServerRefusal& refusal) {
        try {
            setRefusedAside(*openKeeping(), result, refusal.text());
        } catch (const platform::Error& error) {
            throw platform::EDatabaseError(
                u"%1; на этом компьютере его сохранить нельзя (%2)"_s.arg(refusal.text(),
                                                                          error.text()));
        }
        return {Delivery::Refused, refusal.text()};
    } catch (const platform::EDatabaseError& error) {
        keepOrFail(result, error.text());
        return {Delivery::Kept, error.text()};
    }
    // The result is on the server: whatever happens to the results kept before concerns them.
    if (mayHoldKept()) {
        try {
            if (QFile::exists(keepingPath()))
                sendAll(*openKeeping(), address, nullptr);
            else
                mayHoldKept() = false;
        } catch (const platform::Error&) {
        }
    }
    return {Delivery::Sent, QString()};
}

Resending sendKept(const ServerAddress& address) {
    Resending resending;
    const QString path = keepingPath();
    if (!QFileInfo::exists(path)) return resending;
    CheckedKeeping keeping = checkedKeeping(path);
    if (!keeping.fault.isEmpty()) {
        resending.problem = setAside(path, keeping.fault);
        return resending;
    }
    try {
        resending.sent = sendAll(*keeping.db, address, &resending.problem);
        resending.sent += sendRuns(*keeping.db, address);
    } catch (const platform::Error& error) {
        addProblem(resending.problem, error.text());
    }
    return resending;
}

void keepRun(const KeptRun& run) {
    const std::unique_ptr<sqlite::Connection> db = openKeeping();
    db->writeTransaction([&] {
        db->query(
              u"INSERT OR REPLACE INTO kept_runs (id, test, name, acknowledged) VALUES (?, ?, "
              u"?, ?)"_s)
            .bindAll({QString::fromUtf8(run.id), run.test, run.name, run.acknowledged})
            .run();
        db->query(u"DELETE FROM kept_answers WHERE id = ?"_s)
            .bind(1, QVariant(QString::fromUtf8(run.id)))
            .run();
        insertAnswers(*db, QString::fromUtf8(run.id), run.choices);
    });
}

int keptCount() {
    if (!QFile::exists(keepingPath())) return 0;
    return keptIn(*openKeeping());
}

int keptRunCount() {
    if (!QFile::exists(keepingPath())) return 0;
    const std::unique_ptr<sqlite::Connection> db = openKeeping();
    auto query = db->query(u"SELECT count(*) FROM kept_runs"_s);
    return query.next() ? int(query.integer(0)) : 0;
}

}  // namespace store::server
