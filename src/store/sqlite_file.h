#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/error.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over the SQLite C API: one connection to one table file, cached prepared
// statements, and errors turned into table-layer errors that name the file.
namespace store::sqlite {

class Connection;

// The collation that orders text as names: by the Russian alphabet, letter case aside. Every
// connection knows it, but no table or index is made with it, so that the files stay readable
// and writable by any tool of the engine; only the queries name it.
inline constexpr char kNameCollation[] = "ru_RU";
// Teaches a connection the collation above.
void addNameCollation(sqlite3* db);

// A record refused because another one has the same key; the table layer says which.
class EKeyViolation : public platform::EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// One run of a cached statement. Binding is 1-based, columns 0-based. The statement is reset
// when the query goes out of scope, so no read lock outlives it.
class Query {
  public:
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    Query& bind(int index, const QVariant& value);
    Query& bind(int index, qint64 value);
    Query& bindAll(const std::vector<QVariant>& values, int firstIndex = 1);

    // Steps to the next row; false when there is none.
    bool next();
    // Steps until the statement is done (for statements that return no rows).
    void run();

    QVariant value(int column) const;
    // Reads a value that is a whole number or empty (left empty) without making a QVariant,
    // since a scan reads one per record; false when the value is of another kind.
    bool wholeNumber(int column, std::optional<qint64>& number) const;
    qint64 integer(int column) const;
    QString text(int column) const;

  private:
    friend class Connection;
    Query(Connection& connection, sqlite3_stmt* statement);
    Connection& connection_;
    sqlite3_stmt* statement_;
};

class Connection {
  public:
    enum class Mode { Existing, Create };

    // Opens the file; a read-only file opens for reading only.
    Connection(const QString& path, Mode mode);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    const QString& path() const { return path_; }
    bool readOnly() const;
    qint64 lastInsertRowid() const;
    int changes() const;
    bool isAutoIncrement(const QString& table, const QString& column) const;

    Query query(const QString& sql);
    void run(const QString& sql);

    // Runs the work as one write transaction, taken at once so that concurrent writers queue
    // behind each other instead of failing half-way; everything is rolled back on failure.
    template <class Work>
    void writeTransaction(Work&& work) {
        run(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            work();
            run(QStringLiteral("COMMIT"));
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Throws the table-layer error for an engine result code.
    [[noreturn]] void fail(int code) const;

  private:
    void rollback() noexcept;
    void configure();
    void close() noexcept;

    QString path_;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
};

// An identifier quoted for SQL.
QString quoted(const QString& identifier);

}  // namespace store::sqlite
