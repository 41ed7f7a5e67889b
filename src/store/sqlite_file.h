#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <unordered_map>

#include "store/connection.h"

struct sqlite3;

// A thin layer over the SQLite C API: one connection to one table file, cached prepared
// statements, and errors turned into table-layer errors that name the file.
namespace store::sqlite {

class Statement;

// What the file's first page tells without a statement.
struct FirstPage {
    bool cutShort = false;  // the file is shorter than its header says
    // The records of the file's schema as they lie on the page, with the file's text encoding,
    // when the page holds them all whole; the same bytes mean the same schema.
    std::optional<QByteArray> schemaCells;
};

// Teaches a connection the collation that orders names (kNameCollation).
void addNameCollation(sqlite3* db);

class Connection : public store::Connection {
  public:
    // Memory: the file's bytes are read into memory and the connection works there, leaving the
    // file as it was; image() hands back the table's bytes as they are now.
    enum class Mode { Existing, Create, Memory };

    // Opens the file; a read-only file opens for reading only.
    Connection(const QString& path, Mode mode);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    const QString& path() const { return path_; }
    // The bytes of the table as a file of it would hold them.
    QByteArray image() const;
    bool readOnly() const;
    bool isAutoIncrement(const QString& table, const QString& column) const;
    // Read while a statement or a transaction holds the file's read lock.
    FirstPage firstPage() const;
    // The engine reads its own schema now, under the read lock held, instead of at its next
    // statement under a lock of its own; fails when it holds no such table.
    void loadSchema(const QString& table);

    QString name() const override { return path_; }
    TableSchema readSchema() override;
    // The file and its folder are writable.
    bool acceptsChanges() const override;
    qint64 lastInsertRowid() const override;
    int changes() const override;
    std::optional<ChangeStamp> changeStamp() override;
    // The file's identity and last change time and its header's change counter: every commit of
    // any program changes them. Nothing when changes go to a write-ahead log, which the header
    // does not count.
    std::optional<QByteArray> changeMark() override;
    store::Query query(const QString& sql) override;
    void expectManyPages() override;
    void releaseFreeSpace(bool rowidsAreKeys) override;

    // Throws the table-layer error for an engine result code.
    [[noreturn]] void fail(int code) const;

  protected:
    bool beginRead() override;
    void endRead() noexcept override;
    // Taken at once, so that concurrent writers queue behind each other instead of failing
    // half-way.
    void beginWrite() override;
    void commit() override;
    void rollback() noexcept override;

  private:
    void openFile(Mode mode);
    void openInMemory();
    [[noreturn]] void failOpening(int code);
    void configure();
    void mapAfterManyReads();
    void requireDurableWrites();
    void close() noexcept;
    // Whether the file gives freed pages back on request (incremental vacuuming), and how many
    // pages it holds free now.
    bool vacuumsIncrementally();
    qint64 freePageCount();

    QString path_;
    sqlite3* db_ = nullptr;
    bool durable_ = false;
    bool inMemory_ = false;
    bool mapped_ = false;
    bool reading_ = false;  // inside a read transaction of readTogether
    std::unordered_map<QString, std::unique_ptr<Statement>> statements_;
};

// An identifier quoted for SQL.
QString quoted(const QString& identifier);

}  // namespace store::sqlite
