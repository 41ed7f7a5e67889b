#pragma once

#include <QString>
#include <QStringList>

#include "store/schema.h"
#include "store/sqlite_file.h"

// Where the results live on the server and who may do what with them.
namespace store::server {

inline const QString kResultsTable = QStringLiteral("ekzamenator.results");
// The answers of each result, keyed by its unique id and removed with it.
inline const QString kAttemptsTable = QStringLiteral("ekzamenator.attempts");
// Learners may only run published tests through the server's functions; teachers read and
// delete results and publish and withdraw tests.
inline const QString kLearnerRole = QStringLiteral("ekzamenator_learner");
inline const QString kTeacherRole = QStringLiteral("ekzamenator_teacher");

// Beside each result's time on the server's clock, the time as its PC measured it and the time
// the server received it.
inline const QString kPcTimeColumn = QStringLiteral("pc_time");
inline const QString kReceivedColumn = QStringLiteral("received");

// What each lab PC last told of the results it keeps, and the only way a learner may tell it.
inline const QString kWaitingTable = QStringLiteral("ekzamenator.waiting");
inline const QString kReportWaiting = QStringLiteral("ekzamenator.report_waiting");

// A column of the results, named as in user.db and quoted for the server.
inline QString resultColumn(const QString& field) { return sqlite::quoted(field); }

// The columns of user.db that a learner's computer sends, in the order it sends them.
inline QString sentResultColumns() {
    return QStringList{resultColumn(ResultSchema::kName), resultColumn(ResultSchema::kDateTime),
                       resultColumn(ResultSchema::kBall)}
        .join(QStringLiteral(", "));
}

}  // namespace store::server
