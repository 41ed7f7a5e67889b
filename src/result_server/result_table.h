#pragma once

#include <memory>
#include <unordered_map>

#include "result_server/server_link.h"
#include "store/connection.h"

// The results of one test on the server, served to the table layer as the test's user.db: the
// same fields, indexes, orders and filters. A view of this session holds the test's rows, and
// the statements are turned from the table layer's dialect into the server's.
namespace store::server {

class ServerStatement;

class ResultTable final : public store::Connection {
  public:
    ResultTable(const ServerAddress& address, const QString& testName);
    ~ResultTable() override;

    QString name() const override;
    TableSchema readSchema() override;
    bool acceptsChanges() const override { return true; }
    // Results reach the server only through grading, which gives each its id.
    qint64 lastInsertRowid() const override;
    int changes() const override { return changes_; }
    store::Query query(const QString& sql) override;

    void setChanges(int changes) { changes_ = changes; }

  protected:
    void beginWrite() override;
    void commit() override;
    void rollback() noexcept override;

  private:
    void showAttempts();

    ServerLink link_;
    QString testName_;
    std::unordered_map<QString, std::unique_ptr<ServerStatement>> statements_;
    int changes_ = 0;
    int prepared_ = 0;  // names the server's prepared statements
};

// A statement of the table layer in the server's dialect: "?" becomes "$1", "$2", ..., and
// the bare word rowid the key column; quoted names and literals stay as they are.
QString serverDialect(const QString& sql, const QString& keyColumn, int* parameterCount);

}  // namespace store::server
