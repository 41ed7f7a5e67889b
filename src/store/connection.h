#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "platform_core/error.h"

namespace store {

struct TableSchema;

// The collation that orders text as names: by the Russian alphabet, letter case aside. Every
// engine knows it by this name, but no table or index is made with it, so that the files stay
// readable and writable by any tool of the engine; only the queries name it.
inline constexpr char kNameCollation[] = "ru_RU";

// A record refused because another one has the same key; the table layer says which.
class EKeyViolation : public platform::EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// One prepared statement of a storage engine. Binding is 1-based, columns 0-based.
class Statement {
  public:
    virtual ~Statement() = default;
    virtual void bind(int index, const QVariant& value) = 0;
    virtual void bind(int index, qint64 value) = 0;
    // Steps to the next row; false when there is none.
    virtual bool next() = 0;
    // Forgets the rows and the bindings, so that no read lock outlives the run.
    virtual void reset() = 0;
    virtual QVariant value(int column) const = 0;
    // Reads a value that is a whole number or empty (left empty) without making a QVariant,
    // since a scan reads one per record; false when the value is of another kind.
    virtual bool wholeNumber(int column, std::optional<qint64>& number) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual QString text(int column) const = 0;
};

// One run of a cached statement, reset when it goes out of scope.
class Query {
  public:
    explicit Query(Statement& statement) : statement_(&statement) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() { statement_->reset(); }

    Query& bind(int index, const QVariant& value) {
        statement_->bind(index, value);
        return *this;
    }
    Query& bind(int index, qint64 value) {
        statement_->bind(index, value);
        return *this;
    }
    Query& bindAll(const std::vector<QVariant>& values, int firstIndex = 1) {
        for (const QVariant& value : values) statement_->bind(firstIndex++, value);
        return *this;
    }
    bool next() { return statement_->next(); }
    // Steps until the statement is done (for statements that return no rows).
    void run() {
        while (next()) {
        }
    }
    QVariant value(int column) const { return statement_->value(column); }
    bool wholeNumber(int column, std::optional<qint64>& number) const {
        return statement_->wholeNumber(column, number);
    }
    qint64 integer(int column) const { return statement_->integer(column); }
    QString text(int column) const { return statement_->text(column); }

  private:
    Statement* statement_;
};

// What the table layer needs of a storage engine that holds one table. Statements are written
// in one dialect: "?" marks the parameters, "rowid" names the key that orders equal values
// and identifies a record, and "COLLATE ru_RU" (kNameCollation) orders text as names.
class Connection {
  public:
    virtual ~Connection() = default;

    // Where the table lives, as error messages name it.
    virtual QString name() const = 0;
    virtual TableSchema readSchema() = 0;
    // Whether records may be added, changed and removed.
    virtual bool acceptsChanges() const = 0;
    virtual qint64 lastInsertRowid() const = 0;
    virtual int changes() const = 0;
    // What tells a reader that the records may have changed since it last looked: it changes
    // with every change that any connection commits, this one's included. Nothing where the
    // engine cannot tell at once.
    struct ChangeStamp {
        qint64 others = 0;  // moves with the changes of other connections
        qint64 own = 0;     // moves with this connection's changes
        bool operator==(const ChangeStamp&) const = default;
    };
    virtual std::optional<ChangeStamp> changeStamp() { return std::nullopt; }

    virtual Query query(const QString& sql) = 0;
    void run(const QString& sql) { query(sql).run(); }
    // Bytes that stay the same while nobody changes the table, read under the read lock of the
    // work of readTogether; nothing where the engine cannot tell.
    virtual std::optional<QByteArray> changeMark() { return std::nullopt; }
    // Many pages are about to be read (a count, a scan, a read from far): the engine may read
    // them in place from now on. Until then a start that reads a few pages spends nothing on it.
    virtual void expectManyPages() {}
    // Gives the room that changes freed back to the file system, where the engine keeps it.
    // `rowidsAreKeys`: each record's row id is its key, which a rebuild of the file keeps.
    virtual void releaseFreeSpace(bool /*rowidsAreKeys*/) {}

    // Runs the work's reads as one read transaction where the engine has them: a few statements
    // then share one lock of the file instead of taking it each. Gives what the work gives.
    template <class Work>
    auto readTogether(Work&& work) {
        const ReadEnd end(*this, beginRead());
        return work();
    }

    // Runs the work as one write transaction; everything is rolled back on failure. Inside a
    // held transaction the work joins it.
    template <class Work>
    void writeTransaction(Work&& work) {
        if (held_) {
            work();
            return;
        }
        beginWrite();
        try {
            work();
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }

    // A write transaction held open across several changes until it is committed or rolled
    // back; one whose commit failed is still held, to be rolled back.
    void holdWrite() {
        beginWrite();
        held_ = true;
    }
    void commitHeld() {
        commit();
        held_ = false;
    }
    void rollbackHeld() noexcept {
        if (!held_) return;
        rollback();
        held_ = false;
    }

  protected:
    // False where no read transaction began (the engine has none, or one is open already).
    virtual bool beginRead() { return false; }
    virtual void endRead() noexcept {}
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

  private:
    // Ends the read transaction that readTogether began, however its work ends.
    class ReadEnd {
      public:
        ReadEnd(Connection& connection, bool began) : connection_(connection), began_(began) {}
        ReadEnd(const ReadEnd&) = delete;
        ReadEnd& operator=(const ReadEnd&) = delete;
        ~ReadEnd() {
            if (began_) connection_.endRead();
        }

      private:
        Connection& connection_;
        bool began_;
    };

    bool held_ = false;
};

}  // namespace store
