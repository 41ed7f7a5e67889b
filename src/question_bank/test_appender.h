#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "question_bank/bank.h"

struct sqlite3;
struct sqlite3_stmt;

// Questions and their answers appended to a test in one transaction of both its tables: one
// connection to the questions' file with the answers' file attached, whose commit the engine
// makes one for the two files. A full disk, a kill or a crash before the commit ends leaves
// both files as they were; the next opening of either finishes the rollback.
namespace bank {

// What an import added, and what the test asks after it.
struct Appended {
    int questions = 0;
    int firstNumber = 0;  // the numbers the added questions took, when there are any
    int lastNumber = 0;
    int askedPerRun = 0;  // the numbers with questions: one question each is asked
};

class TestAppender {
  public:
    // Given points, they are every question's scale; otherwise each question's own, 1 without
    // one. The largest number and keys are read inside the transaction, so no other writer
    // changes them.
    TestAppender(const QString& folder, std::optional<int> points);
    TestAppender(const TestAppender&) = delete;
    TestAppender& operator=(const TestAppender&) = delete;

    // Refuses, before anything is written, questions whose keys or numbers would not fit in 32
    // bits: so many questions with that many answers in that many numbers.
    void reserve(qint64 questions, qint64 answers, qint64 groups) const;
    void append(const FileQuestion& question);
    Appended commit();

  private:
    // The connection, its open transaction rolled back when it is closed uncommitted.
    struct CloseConnection {
        void operator()(sqlite3* db) const;
    };
    struct FinalizeStatement {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

    void open();
    void run(const char* sql);
    Statement prepare(const QString& sql);
    qint64 singleNumber(const QString& sql);
    QString onlyTable(const QString& schema);
    qint64 nextKey(const QString& schema, const QString& table, const QString& key);
    [[noreturn]] void fail(int code) const;
    void step(sqlite3_stmt* statement);

    QString folder_;
    std::optional<int> points_;
    std::unique_ptr<sqlite3, CloseConnection> db_;
    Statement question_;
    Statement answer_;
    QString questionTable_;
    qint64 firstNumber_ = 1;
    qint64 nextQid_ = 1;
    qint64 nextAid_ = 1;
    qint64 lastGroup_ = -1;
    int appended_ = 0;
};

}  // namespace bank
