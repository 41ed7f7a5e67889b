#pragma once

#include <QString>

// Where the results live on the server and who may do what with them.
namespace store::server {

inline const QString kResultsTable = QStringLiteral("ekzamenator.results");
// The answers of each result, keyed by its unique id and removed with it.
inline const QString kAttemptsTable = QStringLiteral("ekzamenator.attempts");
// Learners may only add results; teachers read and delete them.
inline const QString kLearnerRole = QStringLiteral("ekzamenator_learner");
inline const QString kTeacherRole = QStringLiteral("ekzamenator_teacher");

}  // namespace store::server
