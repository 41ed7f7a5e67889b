/*
 * Stores and reads back the answers of a result, one row per question, tied to it by the result's
 * ID. recordResult posts the result first, because recordAttempt needs the new key, and both write
 * over the same connection inside one transaction. The two readers, attemptOf and
 * forEachAttemptScore, ask holdsAttempts first, since a SELECT naming a missing table fails.
 */
#include "store/attempts.h"

#include "platform_core/error.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace store {
namespace {

using sqlite::quoted;

// The order is a contract: rowAt reads by these offsets and recordAttempt binds parameters 3 to 7
// in it, so all three must change together.
QString attemptColumns() {
    return QStringList{quoted(kAttemptNumber), quoted(kAttemptQuestion), quoted(kAttemptAnswer),
                       quoted(kAttemptBall), quoted(kAttemptSeconds)}
        .join(QStringLiteral(", "));
}

// The columns from `first` on, as attemptColumns lists them.
AttemptRow rowAt(const Query& query, int first) {
    AttemptRow row;
    std::optional<qint64> aid;
    // Read through an optional, so that a question left without an answer stays distinct from one
    // with a number.
    query.wholeNumber(first + 2, aid);
    row.number = qint32(query.integer(first));
    row.qid = query.integer(first + 1);
    row.aid = aid;
    row.ball = qint32(query.integer(first + 3));
    row.sec = qint32(query.integer(first + 4));
    return row;
}

}  // namespace

bool holdsAttempts(Connection& db) {
    try {
        // LIMIT 0 yields no rows; the statement fails with EDatabaseError if the table is missing.
        db.query(QStringLiteral("SELECT 1 FROM %1 LIMIT 0").arg(quoted(kAttemptTable))).run();
        return true;
    } catch (const platform::EDatabaseError&) {
        return false;
    }
}

void recordAttempt(Connection& db, qint64 resultId, const std::vector<AttemptRow>& rows) {
    // The block ends the lookup, whose destructor resets its statement, before the table is
    // created.
    bool made = false;
    {
        auto query = db.query(QStringLiteral(
            "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE"));
        query.bind(1, QVariant(kAttemptTable));
        made = query.next();
    }
    if (!made)
        for (const QString& statement : attemptTableStatements()) db.run(statement);
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(quoted(kAttemptTable), quoted(kAttemptResult), quoted(kAttemptSeq),
                 attemptColumns());
    // Starts anew for each result: three rows get 1, 2, 3, and attemptOf sorts by it.
    qint64 seq = 0;
    for (const AttemptRow& row : rows)
        db.query(insert)
            .bind(1, resultId)
            .bind(2, ++seq)
            .bind(3, qint64(row.number))
            .bind(4, row.qid)
            .bind(5, row.aid ? QVariant(*row.aid) : QVariant())
            .bind(6, qint64(row.ball))
            .bind(7, qint64(row.sec))
            .run();
}

void recordResult(Table& results, const QString& name, const QDateTime& moment, qint32 ball,
                  const std::vector<AttemptRow>& answers) {
    // An exception in any step below skips commit(), so no result is kept without its answers.
    Transaction together(results);
    results.insert();
    results.fieldByName(ResultSchema::kBall).setAsInteger(ball);
    results.fieldByName(ResultSchema::kName).setAsString(name);
    results.fieldByName(ResultSchema::kDateTime).setAsDateTime(moment);
    results.post();
    recordAttempt(results.connection(), results.lastPostedKey(), answers);
    together.commit();
}

std::optional<std::vector<AttemptRow>> attemptOf(Connection& db, qint64 resultId) {
    if (!holdsAttempts(db)) return std::nullopt;
    auto query = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                              .arg(attemptColumns(), quoted(kAttemptTable), quoted(kAttemptResult),
                                   quoted(kAttemptSeq)));
    query.bind(1, resultId);
    std::vector<AttemptRow> rows;
    while (query.next()) rows.push_back(rowAt(query, 0));
    // A result stored with an empty list leaves no rows, so it reads the same as one without
    // recorded answers.
    if (rows.empty()) return std::nullopt;
    return rows;
}

void forEachAttemptScore(Connection& db, const std::function<void(const AttemptScore&)>& visit) {
    if (!holdsAttempts(db)) return;
    db.expectManyPages();
    auto query =
        db.query(QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6")
                     .arg(quoted(kAttemptResult), quoted(kAttemptNumber), quoted(kAttemptQuestion),
                          quoted(kAttemptAnswer), quoted(kAttemptBall), quoted(kAttemptTable)));
    // A visitor that keeps a score must copy it, since the next row overwrites this object.
    AttemptScore score;
    while (query.next()) {
        score.resultId = query.integer(0);
        score.number = qint32(query.integer(1));
        score.qid = query.integer(2);
        query.wholeNumber(3, score.aid);
        score.ball = qint32(query.integer(4));
        visit(score);
    }
}

}  // namespace store
