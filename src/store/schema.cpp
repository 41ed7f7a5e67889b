/*
 * Builds in memory the field and index lists from which the four tables of a test are created, and
 * hands them out all together or by file name. Each table has one function for its fields and one
 * for its indexes, put together from the small helpers at the top; testTables joins them with the
 * file names and testTable searches that list. The Attempt table is different: it is given as SQL
 * text for the caller to run. duplicateKeyText turns a refused key into a sentence for the user.
 */
#include "store/schema.h"

#include <QStringList>

#include "store/layout.h"

namespace store {
namespace {

// The size counts characters for the String fields below. Number fields keep it at 0, and a
// required one has to pass that 0 because the flag comes after it.
FieldDef field(const QString& name, FieldType type, int size = 0, bool required = false) {
    return FieldDef{name, type, size, required};
}

IndexDef primaryKey(const QString& field) {
    return IndexDef{QString(), field, IndexOption::Primary};
}

IndexDef secondary(const QString& name, const QString& field) {
    return IndexDef{name, field, IndexOption::None};
}

// Lets the engine answer a filter or an order from the index alone.
IndexDef privateIndex(const QString& fields) {
    return IndexDef{QString(), fields, IndexOption::Private};
}

constexpr bool kRequired = true;

}  // namespace

std::vector<FieldDef> gradeFields() {
    // The ball is the primary key, so two grades of a test cannot share a bound.
    return {field(GradeSchema::kBall, FieldType::Integer, 0, kRequired),
            field(GradeSchema::kText, FieldType::Memo, 1)};
}

std::vector<IndexDef> gradeIndexes() { return {primaryKey(GradeSchema::kBall)}; }

std::vector<FieldDef> resultFields() {
    using R = ResultSchema;
    return {field(R::kId, FieldType::AutoInc),
            field(R::kName, FieldType::String, R::kNameSize, kRequired),
            field(R::kDateTime, FieldType::DateTime), field(R::kBall, FieldType::Integer)};
}

std::vector<IndexDef> resultIndexes() {
    using R = ResultSchema;
    const auto covering = [](const QString& order) {
        // covering(R::kName) gives "Name;ID;Ball": rows come in name order, and the Ball condition
        // is tested on the index entry without fetching the row.
        return privateIndex(QStringList{order, R::kId, R::kBall}.join(u';'));
    };
    return {primaryKey(R::kId), secondary(R::kNameIndex, R::kName),
            secondary(R::kDateTimeIndex, R::kDateTime), secondary(R::kBallIndex, R::kBall),
            // The results window's "Ball >=k" under the orders of "Nam" and "DTA"; the row id
            // in the middle keeps equal keys in primary-key order.
            covering(R::kName), covering(R::kDateTime)};
}

std::vector<FieldDef> questionFields() {
    using Q = QuestionSchema;
    return {field(Q::kQid, FieldType::AutoInc), field(Q::kText, FieldType::String, kTextSize),
            field(Q::kNumber, FieldType::Integer, 0, kRequired),
            field(Q::kSeconds, FieldType::Integer), field(Q::kPicture, FieldType::Graphic, 1)};
}

std::vector<IndexDef> questionIndexes() {
    // The runner's "Number = k".
    return {primaryKey(QuestionSchema::kQid), privateIndex(QuestionSchema::kNumber)};
}

std::vector<FieldDef> answerFields() {
    using A = AnswerSchema;
    return {field(A::kAid, FieldType::AutoInc), field(A::kQid, FieldType::Integer),
            field(A::kValue, FieldType::Integer),
            field(A::kText, FieldType::String, kTextSize, kRequired)};
}

std::vector<IndexDef> answerIndexes() {
    return {secondary(AnswerSchema::kQidIndex, AnswerSchema::kQid), primaryKey(AnswerSchema::kAid)};
}

QStringList attemptTableStatements() {
    // Neither statement has IF NOT EXISTS, so running them on a file that already has the table
    // fails. The trigger needs the "user" table to exist. Aid is the one column that may be null.
    return {QStringLiteral(
                "CREATE TABLE \"Attempt\" (\"ID\" INTEGER NOT NULL, \"Seq\" INTEGER NOT NULL, "
                "\"Number\" INTEGER NOT NULL, \"Qid\" INTEGER NOT NULL, \"Aid\" INTEGER, "
                "\"Ball\" INTEGER NOT NULL, \"Sec\" INTEGER NOT NULL, PRIMARY KEY (\"ID\", "
                "\"Seq\"))"),
            QStringLiteral("CREATE TRIGGER \"Attempt of user\" AFTER DELETE ON \"user\" "
                           "BEGIN DELETE FROM \"Attempt\" WHERE \"ID\" = old.\"ID\"; END")};
}

std::vector<TableDefinition> testTables() {
    return {{kGradeTable, gradeFields(), gradeIndexes()},
            {kResultTable, resultFields(), resultIndexes()},
            {kQuestionTable, questionFields(), questionIndexes()},
            {kAnswerTable, answerFields(), answerIndexes()}};
}

// Asked at every opening of a table: the definitions are made once.
std::optional<TableDefinition> testTable(const QString& fileName) {
    static const std::vector<TableDefinition> tables = testTables();
    // The caller gets a copy, so changing it leaves the shared list as it was.
    for (const TableDefinition& table : tables)
        if (table.fileName.compare(fileName, Qt::CaseInsensitive) == 0) return table;
    return std::nullopt;
}

QString duplicateKeyText(const QString& table,
                         const std::vector<std::pair<QString, QVariant>>& key) {
    // The table's name comes without its extension: "verify" becomes "verify.db" and still
    // matches, as case is ignored.
    const bool gradeBand =
        QString(table + QStringLiteral(".db")).compare(kGradeTable, Qt::CaseInsensitive) == 0;
    if (gradeBand && key.size() == 1)
        return QStringLiteral("Оценка с границей %1 уже есть").arg(key.front().second.toString());
    QStringList fields;
    // A key of ID 3 and Seq 2 becomes "«ID» = 3, «Seq» = 2". Name and value are filled in by one
    // call, so a "%1" inside a name is not taken for a placeholder.
    for (const auto& [name, value] : key)
        fields << QStringLiteral("«%1» = %2").arg(name, value.toString());
    return QStringLiteral("Запись, у которой %1, уже есть").arg(fields.join(QStringLiteral(", ")));
}

}  // namespace store
