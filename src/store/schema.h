#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

#include "store/table.h"

// The field and index definitions of the four tables of a test, as the creation window
// hands them to Table::CreateTable.
namespace store {

// The names of the tables' fields and indexes and the sizes of their texts, written here alone.
// The tables hold them so; every user matches them without regard to case.

// Characters of a question's and of an answer variant's text.
inline constexpr int kTextSize = 255;

// Question.db.
struct QuestionSchema {
    static inline const QString kQid = QStringLiteral("Qid");
    static inline const QString kText = QStringLiteral("Text");
    static inline const QString kNumber = QStringLiteral("Number");
    static inline const QString kSeconds = QStringLiteral("SecForAnsw");
    static inline const QString kPicture = QStringLiteral("Pict");
};

// Answer.db: the variants of a question, linked to it by its Qid.
struct AnswerSchema {
    static inline const QString kAid = QStringLiteral("Aid");
    static inline const QString kQid = QStringLiteral("Qid");
    static inline const QString kValue = QStringLiteral("Value");
    static inline const QString kText = QStringLiteral("Text");
    // The index of the master-detail link to the question.
    static inline const QString kQidIndex = QStringLiteral("Qid");
};

// Verify.db: the grade bands.
struct GradeSchema {
    static inline const QString kBall = QStringLiteral("Ball");
    static inline const QString kText = QStringLiteral("Text");
};

// user.db: the recorded results and the three orders the results window offers.
struct ResultSchema {
    static inline const QString kId = QStringLiteral("ID");
    static inline const QString kName = QStringLiteral("Name");
    static inline const QString kDateTime = QStringLiteral("DT");
    static inline const QString kBall = QStringLiteral("Ball");
    static inline const QString kNameIndex = QStringLiteral("Nam");
    static inline const QString kDateTimeIndex = QStringLiteral("DTA");
    static inline const QString kBallIndex = QStringLiteral("Bal");
    // Characters of a name.
    static constexpr int kNameSize = 40;
};

struct TableDefinition {
    QString fileName;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};

std::vector<FieldDef> gradeFields();
std::vector<IndexDef> gradeIndexes();
std::vector<FieldDef> resultFields();
std::vector<IndexDef> resultIndexes();
std::vector<FieldDef> questionFields();
std::vector<IndexDef> questionIndexes();
std::vector<FieldDef> answerFields();
std::vector<IndexDef> answerIndexes();

// The answers of the recorded results, kept in user.db beside them: one row per question a run
// showed, keyed by the result's ID and the question's place in the run. Made at the first
// recording into a file without it, together with the trigger that removes a result's answers
// with the result, in the same statement.
inline const QString kAttemptTable = QStringLiteral("Attempt");
inline const QString kAttemptResult = QStringLiteral("ID");
inline const QString kAttemptSeq = QStringLiteral("Seq");
inline const QString kAttemptNumber = QStringLiteral("Number");
inline const QString kAttemptQuestion = QStringLiteral("Qid");
inline const QString kAttemptAnswer = QStringLiteral("Aid");
inline const QString kAttemptBall = QStringLiteral("Ball");
inline const QString kAttemptSeconds = QStringLiteral("Sec");
QStringList attemptTableStatements();

// The four tables in the order in which a new test is made: Verify.db, user.db, Question.db
// and, last, Answer.db, whose presence marks a finished test.
std::vector<TableDefinition> testTables();

// The definition of the test's table of that file name (matched without regard to case), or
// nothing for a file name that is not one of the four.
std::optional<TableDefinition> testTable(const QString& fileName);

// What the user did when a record of the table was refused for a key that another record has:
// "Оценка с границей 10 уже есть" for grade bands. The key is given by field name and value.
QString duplicateKeyText(const QString& table,
                         const std::vector<std::pair<QString, QVariant>>& key);

}  // namespace store
