#include "store/schema.h"

#include "store/layout.h"

namespace store {
namespace {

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
    return {field(QStringLiteral("Ball"), FieldType::Integer, 0, kRequired),
            field(QStringLiteral("Text"), FieldType::Memo, 1)};
}

std::vector<IndexDef> gradeIndexes() { return {primaryKey(QStringLiteral("Ball"))}; }

std::vector<FieldDef> resultFields() {
    return {field(QStringLiteral("ID"), FieldType::AutoInc),
            field(QStringLiteral("Name"), FieldType::String, 40, kRequired),
            field(QStringLiteral("DT"), FieldType::DateTime),
            field(QStringLiteral("Ball"), FieldType::Integer)};
}

std::vector<IndexDef> resultIndexes() {
    return {
        primaryKey(QStringLiteral("ID")), secondary(QStringLiteral("Nam"), QStringLiteral("Name")),
        secondary(QStringLiteral("DTA"), QStringLiteral("DT")),
        secondary(QStringLiteral("Bal"), QStringLiteral("Ball")),
        // The results window's "Ball >=k" under the orders of "Nam" and "DTA"; the row id in
        // the middle keeps equal keys in primary-key order.
        privateIndex(QStringLiteral("Name;ID;Ball")), privateIndex(QStringLiteral("DT;ID;Ball"))};
}

std::vector<FieldDef> questionFields() {
    return {field(QStringLiteral("Qid"), FieldType::AutoInc),
            field(QStringLiteral("Text"), FieldType::String, 255),
            field(QStringLiteral("Number"), FieldType::Integer, 0, kRequired),
            field(QStringLiteral("SecForAnsw"), FieldType::Integer),
            field(QStringLiteral("Pict"), FieldType::Graphic, 1)};
}

std::vector<IndexDef> questionIndexes() {
    // The runner's "Number = k".
    return {primaryKey(QStringLiteral("Qid")), privateIndex(QStringLiteral("Number"))};
}

std::vector<FieldDef> answerFields() {
    return {field(QStringLiteral("Aid"), FieldType::AutoInc),
            field(QStringLiteral("Qid"), FieldType::Integer),
            field(QStringLiteral("Value"), FieldType::Integer),
            field(QStringLiteral("Text"), FieldType::String, 255, kRequired)};
}

std::vector<IndexDef> answerIndexes() {
    return {secondary(QStringLiteral("Qid"), QStringLiteral("Qid")),
            primaryKey(QStringLiteral("Aid"))};
}

QStringList attemptTableStatements() {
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
    for (const TableDefinition& table : tables)
        if (table.fileName.compare(fileName, Qt::CaseInsensitive) == 0) return table;
    return std::nullopt;
}

QString duplicateKeyText(const QString& table,
                         const std::vector<std::pair<QString, QVariant>>& key) {
    const bool gradeBand =
        QString(table + QStringLiteral(".db")).compare(kGradeTable, Qt::CaseInsensitive) == 0;
    if (gradeBand && key.size() == 1)
        return QStringLiteral("Оценка с границей %1 уже есть").arg(key.front().second.toString());
    QStringList fields;
    for (const auto& [name, value] : key)
        fields << QStringLiteral("«%1» = %2").arg(name, value.toString());
    return QStringLiteral("Запись, у которой %1, уже есть").arg(fields.join(QStringLiteral(", ")));
}

}  // namespace store
