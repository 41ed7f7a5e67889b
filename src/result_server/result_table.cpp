/*
 * Answers the table layer's SQL from a PostgreSQL session. Opening the table creates temporary
 * views limited to one test, for its results and, where the server keeps them, its answers, so
 * that statements written for user.db find the names and columns they expect. A statement's text
 * is translated, prepared and cached on first use, and runs when its first row is asked for.
 * Values are sent and read as text, and a run's row count goes back to the table as its number of
 * changes. Statements and transactions share one connection.
 */
#include "result_server/result_table.h"

#include <QDateTime>
#include <algorithm>

#include "platform_core/error.h"
#include "result_server/libpq.h"
#include "result_server/server_schema.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"
#include "store/table_schema.h"

namespace store::server {
namespace {

// The type numbers of the server's integers, whose values the layer keeps as whole numbers.
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;

const QString kView = QStringLiteral("test_results");

bool isWholeNumber(Oid type) { return type == kInt8 || type == kInt2 || type == kInt4; }

// The key column of the results: the row id of user.db and the order of equal values.
QString keyColumn() { return sqlite::quoted(resultFields().front().name); }

// Returns the text with its surrounding quotes, ready to be pasted into SQL. It is needed where a
// parameter cannot stand, as in CREATE VIEW. The escaped copy belongs to libpq, so it is copied
// before being freed.
QByteArray literal(PGconn* connection, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    char* escaped = libpq().escapeLiteral(connection, bytes.constData(), size_t(bytes.size()));
    if (!escaped) failOnServer(QString::fromUtf8(libpq().errorMessage(connection)));
    const QByteArray result(escaped);
    libpq().freemem(escaped);
    return result;
}

// Turns a bound value into the text sent to the server; an empty optional stands for NULL. Types
// without a case of their own go through a whole number, so true becomes "1".
Parameter textOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return std::nullopt;
        case QMetaType::QString:
            return value.toString().toUtf8();
        case QMetaType::QDateTime:
            return value.toDateTime().toString(kStoredDateTimeFormat).toUtf8();
        case QMetaType::Double:
            // Seventeen significant digits are enough for a double to come back as exactly the
            // same value.
            return QByteArray::number(value.toDouble(), 'g', 17);
        case QMetaType::QByteArray:
            throw platform::EDatabaseError(
                QStringLiteral("Сервер результатов не хранит двоичных значений"));
        default:
            // A typed null, such as a null integer, would otherwise be sent as 0.
            if (value.isNull()) return std::nullopt;
            return QByteArray::number(value.toLongLong());
    }
}

}  // namespace

// The server's collation that orders names as the table files do: the Russian alphabet,
// letter case aside (made with the server's tables).
const QString kServerNameCollation = QStringLiteral("ekzamenator.names");

// Copies the statement in one pass, changing only what lies outside quotes. With the key "id" in
// quotes, SELECT '?' WHERE rowid = ? AND n > ? becomes SELECT '?' WHERE "id" = $1 AND n > $2, and
// the count is 2. The key is inserted as given, so the caller quotes it; parameterCount may be
// null.
QString serverDialect(const QString& sql, const QString& key, int* parameterCount) {
    QString text;
    text.reserve(sql.size() + 16);
    int parameters = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A doubled quote inside continues the name or literal.
            qsizetype end = i + 1;
            // Stops at the closing quote: in 'it''s' the doubled quote is stepped over as a pair.
            // Without a closing quote the rest of the text is copied as it is.
            while (end < sql.size() &&
                   (sql.at(end) != c || (end + 1 < sql.size() && sql.at(end + 1) == c)))
                end += sql.at(end) == c ? 2 : 1;
            text += sql.mid(i, end + 1 - i);
            i = end + 1;
        } else if (c == QLatin1Char('?')) {
            text += QLatin1Char('$') + QString::number(++parameters);
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype end = i;
            // The whole word is taken before comparing, so a longer name such as rowid2 is not
            // mistaken for rowid.
            while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_'))
                ++end;
            const QStringView word = QStringView(sql).mid(i, end - i);
            if (word.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                text += key;
            else if (word == QLatin1String(kNameCollation))
                text += kServerNameCollation;
            else
                text += word;
            i = end;
        } else {
            text += c;
            ++i;
        }
    }
    if (parameterCount) *parameterCount = parameters;
    return text;
}

// --- statements ----------------------------------------------------------------------------

class ServerStatement final : public store::Statement {
  public:
    // The name is unique within the connection (s1, s2, ...). The number of placeholders found in
    // translation sizes the parameter list, which starts out as all NULL.
    ServerStatement(ResultTable& table, ServerLink& link, const QString& sql, int number)
        : table_(table), link_(link), name_("s" + QByteArray::number(number)) {
        int count = 0;
        const QByteArray text = serverDialect(sql, keyColumn(), &count).toUtf8();
        parameters_.resize(size_t(count));
        link_.prepare(name_, text, count);
    }
    ~ServerStatement() override { libpq().clear(result_); }

    void bind(int index, const QVariant& value) override { parameter(index) = textOf(value); }
    void bind(int index, qint64 value) override { parameter(index) = QByteArray::number(value); }
    // The first call runs the statement and moves from row -1 to row 0, so a result without rows
    // gives false at once. Values bound after that take effect only once reset() has dropped the
    // result.
    bool next() override {
        if (!result_) execute();
        return ++row_ < libpq().ntuples(result_);
    }
    void reset() override {
        libpq().clear(result_);
        result_ = nullptr;
        row_ = -1;
        // Bindings do not survive a reset: a parameter not bound again is sent as NULL.
        std::fill(parameters_.begin(), parameters_.end(), std::nullopt);
    }
    // Only the integer types come back as numbers; everything else that is not NULL, dates and
    // fractions included, is handed over as text.
    QVariant value(int column) const override {
        if (libpq().getisnull(result_, row_, column)) return QVariant();
        if (isWholeNumber(libpq().ftype(result_, column)))
            return QVariant(qlonglong(integer(column)));
        return QVariant(text(column));
    }
    // NULL counts as a whole number without a value: the answer is true and number is emptied.
    // False means the column has another type, and number is left untouched.
    bool wholeNumber(int column, std::optional<qint64>& number) const override {
        if (libpq().getisnull(result_, row_, column)) {
            number.reset();
            return true;
        }
        if (!isWholeNumber(libpq().ftype(result_, column))) return false;
        number = integer(column);
        return true;
    }
    qint64 integer(int column) const override {
        // libpq gives an empty string for NULL, which reads as 0 here; value() and wholeNumber()
        // test for NULL first.
        return QByteArray(libpq().getvalue(result_, row_, column)).toLongLong();
    }
    QString text(int column) const override {
        return QString::fromUtf8(libpq().getvalue(result_, row_, column),
                                 libpq().getlength(result_, row_, column));
    }

  private:
    // Parameters count from 1, so index 1 is element 0. An index outside the statement's
    // placeholders makes at() throw.
    Parameter& parameter(int index) { return parameters_.at(size_t(index - 1)); }
    void execute() {
        result_ = link_.execPrepared(name_, parameters_);
        // The count comes as text; a command that reports none gives an empty string, stored as 0.
        table_.setChanges(QByteArray(libpq().cmdTuples(result_)).toInt());
    }

    // Both references point into the owning ResultTable, which declares its statements after its
    // link, so they are destroyed before the connection they use.
    ResultTable& table_;
    ServerLink& link_;
    QByteArray name_;
    std::vector<Parameter> parameters_;
    PGresult* result_ = nullptr;
    int row_ = -1;
};

// --- the table -----------------------------------------------------------------------------

ResultTable::ResultTable(const ServerAddress& address, const QString& testName)
    : link_(address), testName_(testName) {
    // Dates come back in the form user.db stores them.
    link_.run("SET DateStyle = ISO");
    QStringList columns;
    for (const FieldDef& field : resultFields()) columns << sqlite::quoted(field.name);
    // A temporary view is seen by this session alone and disappears with it. The test's name is
    // appended after arg() has filled the placeholders, so a "%1" inside the name stays as it is.
    link_.run(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM %3 WHERE test = ")
                  .arg(sqlite::quoted(kView), columns.join(QStringLiteral(", ")), kResultsTable)
                  .toUtf8() +
              literal(link_.handle(), testName));
    showAttempts();
}

// The answers of the test's results, as user.db holds them beside the results, where the
// server keeps answers (one set up before it kept them has no such table).
void ResultTable::showAttempts() {
    // to_regclass gives NULL for a table that does not exist instead of failing, so the check
    // raises no error on a server without answers.
    PGresult* found = link_.exec("SELECT to_regclass(" + literal(link_.handle(), kAttemptsTable) +
                                 ") IS NOT NULL");
    const bool kept = QByteArray(libpq().getvalue(found, 0, 0)) == "t";
    libpq().clear(found);
    if (!kept) return;
    // The join on uid supplies the result's key, by which the answers in user.db refer to their
    // result, and lets the view be limited to this test.
    link_.run(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT r.%2, a.%3, a.%4, a.%5, a.%6, a.%7, "
                             "a.%8 FROM %9 a JOIN %10 r USING (uid) WHERE r.test = ")
                  .arg(sqlite::quoted(kAttemptTable), sqlite::quoted(kAttemptResult),
                       sqlite::quoted(kAttemptSeq), sqlite::quoted(kAttemptNumber),
                       sqlite::quoted(kAttemptQuestion), sqlite::quoted(kAttemptAnswer),
                       sqlite::quoted(kAttemptBall), sqlite::quoted(kAttemptSeconds),
                       kAttemptsTable, kResultsTable)
                  .toUtf8() +
              literal(link_.handle(), testName_));
}

// Defined here because destroying the cached statements needs the complete ServerStatement, which
// the header only declares.
ResultTable::~ResultTable() = default;

QString ResultTable::name() const {
    return QStringLiteral("результаты теста «%1» на сервере").arg(testName_);
}

// The schema is built from the program's own definitions, without asking the server. The primary
// index is not listed among the indexes: its field becomes the row id.
TableSchema ResultTable::readSchema() {
    TableSchema schema;
    schema.table = kView;
    schema.fields = resultFields();
    for (const IndexDef& index : resultIndexes()) {
        if (index.options == IndexOption::Primary)
            schema.rowidField = schema.fieldIndex(index.field);
        else
            schema.indexes.push_back({index.name, {index.field}});
    }
    return schema;
}

qint64 ResultTable::lastInsertRowid() const {
    throw platform::EDatabaseError(
        QStringLiteral("Результаты на сервер добавляет только проверка теста"));
}

// The same SQL text gets the same statement object, with its one set of parameters and one row
// position, so the server prepares it once per table.
store::Query ResultTable::query(const QString& sql) {
    std::unique_ptr<ServerStatement>& statement = statements_[sql];
    if (!statement) {
        try {
            statement = std::make_unique<ServerStatement>(*this, link_, sql, ++prepared_);
        } catch (...) {
            // The lookup has already inserted an empty entry, which must not stay behind. The
            // number is used up even on failure, so the next attempt gets a new name.
            statements_.erase(sql);
            throw;
        }
    }
    return store::Query(*statement);
}

void ResultTable::beginWrite() { link_.run("BEGIN"); }

void ResultTable::commit() { link_.run("COMMIT"); }

void ResultTable::rollback() noexcept {
    // A connection that broke has no transaction left on the server.
    try {
        link_.run("ROLLBACK");
    } catch (const platform::Error&) {
    }
}

}  // namespace store::server
