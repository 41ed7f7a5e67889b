#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

// The answers of the recorded results (the table kAttemptTable of user.db, schema.h): what each
// run showed, what the learner chose, the points and the seconds.
namespace store {

class Connection;
class Table;

// One question a run showed and what became of it.
struct AttemptRow {
    qint32 number = 0;
    qint64 qid = 0;
    std::optional<qint64> aid;  // none when the time ran out or the run ended on it
    qint32 ball = 0;
    qint32 sec = 0;
};

// Stores the rows of the result with that ID, numbered 1, 2, ... in their order, in the file of
// its result table, making the table of answers first where the file lacks it. Run inside a
// Transaction of the result table, so that the result and its answers are stored together.
void recordAttempt(Connection& db, qint64 resultId, const std::vector<AttemptRow>& rows);

// Appends a result (the name cut to its field's size, the moment and the score) to the open
// result table with its answers, in one transaction written through to the disk: after a crash
// or a full disk both are there or neither. Fails with EDatabaseError, the table still open.
void recordResult(Table& results, const QString& name, const QDateTime& moment, qint32 ball,
                  const std::vector<AttemptRow>& answers);

// Whether the file has a table of answers at all: results recorded before it have none.
bool holdsAttempts(Connection& db);

// The answers of one result in the order they were shown; nothing when none were recorded.
std::optional<std::vector<AttemptRow>> attemptOf(Connection& db, qint64 resultId);

// What the analysis of the questions reads of one answer: all but the seconds.
struct AttemptScore {
    qint64 resultId = 0;
    qint32 number = 0;
    qint64 qid = 0;
    std::optional<qint64> aid;
    qint32 ball = 0;
};

// Visits every answer of every result, in no particular order, with one statement. The one
// score is reused from row to row: a scan of millions makes nothing per row.
void forEachAttemptScore(Connection& db, const std::function<void(const AttemptScore&)>& visit);

}  // namespace store
