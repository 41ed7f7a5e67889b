/*
 * Adds questions and their answers to a test's two SQLite files in one transaction. The
 * constructor opens the question file, attaches the answer file, takes the write lock and then
 * works out the first free number and keys. Each append inserts a question and then its answers,
 * tied to it by the key the engine gave, and commit() makes it all last. An object destroyed
 * without a commit rolls everything back when its connection closes, which is also what undoes the
 * work after a failure thrown by fail().
 */
#include "question_bank/test_appender.h"

#include <sqlite3.h>

#include <QFile>
#include <limits>

#include "os/os.h"
#include "store/graphic.h"
#include "store/layout.h"

namespace bank {
namespace {

// SQLite's own keys may be larger; this limit also lets commit() turn the numbers into int without
// loss.
constexpr qint64 kLargestKey = std::numeric_limits<qint32>::max();
// Long enough for the editor or another copy of the program to finish what it writes.
constexpr int kBusyTimeoutMs = 10000;
const QString kAnswers = QStringLiteral("answers");

// An SQL identifier that may hold any character: a quote inside is doubled, so a"b becomes "a""b".
// The copy is there because replace changes the string in place.
QString quoted(const QString& identifier) {
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The files keep their texts in UTF-8, into which Qt converts faster than the engine does.
void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which are gone when this function returns,
    // before the statement is run.
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

}  // namespace

void TestAppender::CloseConnection::operator()(sqlite3* db) const {
    // Autocommit is off while a transaction is open, so this undoes work that was not committed
    // and does nothing after a commit. sqlite3_close refuses a connection with statements left, so
    // these must be finalized first.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void TestAppender::FinalizeStatement::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

TestAppender::TestAppender(const QString& folder, std::optional<int> points)
    : folder_(folder), points_(points) {
    open();
    // A write-ahead log would commit each file on its own: both keep the rollback journal,
    // which the commit of the two ties together, and every commit reaches the disk.
    run("PRAGMA main.journal_mode=DELETE");
    // These settings come before BEGIN, as SQLite does not change the journal mode or the
    // synchronous level inside a transaction.
    run("PRAGMA answers.journal_mode=DELETE");
    run("PRAGMA main.synchronous=FULL");
    run("PRAGMA answers.synchronous=FULL");
    // Takes the write lock at once rather than at the first insert, so the numbers and keys read
    // below cannot be outdated by another program before the commit.
    run("BEGIN IMMEDIATE");
    questionTable_ = onlyTable(QStringLiteral("main"));
    const QString answerTable = onlyTable(kAnswers);
    const QString table = quoted(questionTable_);
    // Numbers below 1 are never shown, so the file's numbers start at 1 in a test without others.
    firstNumber_ =
        std::max<qint64>(0, singleNumber(QStringLiteral("SELECT MAX(Number) FROM ") + table)) + 1;
    nextQid_ = nextKey(QStringLiteral("main"), questionTable_, QStringLiteral("Qid"));
    nextAid_ = nextKey(kAnswers, answerTable, QStringLiteral("Aid"));
    // The engine gives the keys, as it would have given them at each insert (nextKey).
    question_ = prepare(
        QStringLiteral("INSERT INTO main.%1 (Number, Text, Pict) VALUES (?, ?, ?)").arg(table));
    answer_ = prepare(QStringLiteral("INSERT INTO %1.%2 (Qid, Value, Text) VALUES (?, ?, ?)")
                          .arg(kAnswers, quoted(answerTable)));
}

// Opened without the flag to create, so a missing question file is an error and not a new empty
// database. With NOMUTEX, one thread at a time may use the connection.
void TestAppender::open() {
    const QString questions = os::resolve(os::join(folder_, store::kQuestionTable));
    const QString answers = os::resolve(os::join(folder_, store::kAnswerTable));
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(questions).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Stored before the check, since a failed open usually still gives a handle, which has to be
    // closed and holds the error message.
    db_.reset(db);
    if (opened != SQLITE_OK) fail(opened);
    sqlite3_extended_result_codes(db, 1);
    // Set before the first statements that may meet another program's lock.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The path is bound as a value, so quotes in a folder name need no escaping.
    const Statement attach = prepare(QStringLiteral("ATTACH DATABASE ? AS ") + kAnswers);
    bindText(attach.get(), 1, answers);
    step(attach.get());
}

// Writes nothing, so it can be asked for a whole import in advance. The last key used counts: with
// nextQid_ at 101, 5 questions end at 101 + 5 - 1 = 105.
void TestAppender::reserve(qint64 questions, qint64 answers, qint64 groups) const {
    if (nextQid_ + questions - 1 > kLargestKey || nextAid_ + answers - 1 > kLargestKey)
        throw platform::EInOutError(
            QStringLiteral("Ключи записей теста «%1» так велики, что новым вопросам и ответам "
                           "не хватает чисел до %2. Ничего не импортировано.")
                .arg(folder_)
                .arg(kLargestKey));
    if (firstNumber_ + groups - 1 > kLargestKey)
        throw platform::EInOutError(
            QStringLiteral("Номера вопросов теста «%1» так велики, что новым вопросам номеров "
                           "не хватает. Ничего не импортировано.")
                .arg(folder_));
}

void TestAppender::append(const FileQuestion& question) {
    // Groups count from 0, so group 2 needs three numbers: with firstNumber_ at 13 the question
    // gets 15, which is 13 + 3 - 1.
    reserve(1, qint64(question.choices.size()), question.group + 1);
    // Points given to the constructor override the question's own scale; with neither, it is 1.
    const double scale = points_ ? double(*points_) : question.scale.value_or(1);
    sqlite3_stmt* const row = question_.get();
    sqlite3_bind_int64(row, 1, firstNumber_ + question.group);
    bindText(row, 2, question.text);
    if (question.picture.isNull()) {
        sqlite3_bind_null(row, 3);
    } else {
        const QByteArray picture = store::graphicValue(question.picture);
        // Copied by the engine, as picture goes out of scope before the step.
        sqlite3_bind_blob(row, 3, picture.constData(), int(picture.size()), SQLITE_TRANSIENT);
    }
    step(row);
    // Read before the answers go in, because each of their inserts replaces the last row id of the
    // connection.
    const qint64 qid = sqlite3_last_insert_rowid(db_.get());
    ++nextQid_;
    sqlite3_stmt* const answer = answer_.get();
    for (const Choice& choice : question.choices) {
        sqlite3_bind_int64(answer, 1, qid);
        sqlite3_bind_int(answer, 2, pointsOf(choice.percent, scale));
        bindText(answer, 3, choice.text);
        step(answer);
        ++nextAid_;
    }
    // The maximum, because the groups need not arrive in rising order.
    lastGroup_ = std::max<qint64>(lastGroup_, question.group);
    ++appended_;
}

Appended TestAppender::commit() {
    Appended appended;
    appended.questions = appended_;
    if (appended_ > 0) {
        appended.firstNumber = int(firstNumber_);
        appended.lastNumber = int(firstNumber_ + lastGroup_);
    }
    // Counted before the commit, while the lock still keeps others from changing the table; the
    // rows just added are included.
    appended.askedPerRun = int(
        singleNumber(QStringLiteral("SELECT COUNT(DISTINCT Number) FROM main.%1 WHERE Number >= 1")
                         .arg(quoted(questionTable_))));
    // If this fails, the transaction is rolled back with the object. Nothing may be appended after
    // it succeeds: such inserts would stand outside any transaction.
    run("COMMIT");
    return appended;
}

void TestAppender::run(const char* sql) {
    const int code = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) fail(code);
}

TestAppender::Statement TestAppender::prepare(const QString& sql) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const int code =
        sqlite3_prepare_v2(db_.get(), text.constData(), int(text.size()), &statement, nullptr);
    if (code != SQLITE_OK) fail(code);
    return Statement(statement);
}

void TestAppender::step(sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    // Reset at once, so that the statement can be bound and run again for the next row.
    sqlite3_reset(statement);
    if (code != SQLITE_DONE && code != SQLITE_ROW) fail(code);
}

// MAX over an empty table gives a row holding NULL, which the engine reads out as 0; no row at all
// gives 0 too.
qint64 TestAppender::singleNumber(const QString& sql) {
    const Statement statement = prepare(sql);
    const int code = sqlite3_step(statement.get());
    const qint64 value = code == SQLITE_ROW ? sqlite3_column_int64(statement.get(), 0) : 0;
    if (code != SQLITE_ROW && code != SQLITE_DONE) fail(code);
    return value;
}

// The one table of a test's file, whatever its name.
QString TestAppender::onlyTable(const QString& schema) {
    // In LIKE a bare underscore matches any character, hence the escape. The filter leaves out the
    // engine's own tables, such as sqlite_sequence.
    const Statement statement = prepare(
        QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite\\_%' ESCAPE '\\'")
            .arg(schema));
    const int code = sqlite3_step(statement.get());
    const QString name = code == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(
                                                  sqlite3_column_text(statement.get(), 0)))
                                            : QString();
    // A file with no table of its own is reported as not being a database.
    if (code != SQLITE_ROW) fail(code == SQLITE_DONE ? SQLITE_NOTADB : code);
    return name;
}

// The key the engine gives the next record: past the largest there is and the largest there
// ever was.
qint64 TestAppender::nextKey(const QString& schema, const QString& table, const QString& key) {
    qint64 largest =
        singleNumber(QStringLiteral("SELECT MAX(%1) FROM %2.%3").arg(key, schema, quoted(table)));
    // A table that never had a key made by the engine has no sequence, nor maybe its file.
    const QByteArray sql =
        QStringLiteral("SELECT seq FROM %1.sqlite_sequence WHERE name = ?").arg(schema).toUtf8();
    sqlite3_stmt* found = nullptr;
    // Not done with prepare(), which would throw: a failure here just means that there is no
    // sequence to look at. If the largest key is 40 but the sequence stands at 45 because records
    // were deleted, the result is 46.
    if (sqlite3_prepare_v2(db_.get(), sql.constData(), int(sql.size()), &found, nullptr) ==
        SQLITE_OK) {
        const Statement statement(found);
        bindText(found, 1, table);
        if (sqlite3_step(found) == SQLITE_ROW)
            largest = std::max(largest, sqlite3_column_int64(found, 0));
    }
    return largest + 1;
}

void TestAppender::fail(int code) const {
    const QString engine = db_ ? QString::fromUtf8(sqlite3_errmsg(db_.get())) : QString();
    // The low byte is the basic code within an extended one: 517, a kind of busy, gives 517 & 0xff
    // = 5, which is SQLITE_BUSY.
    switch (code & 0xff) {
        case SQLITE_FULL:
            throw platform::EInOutError(
                QStringLiteral("Нет места на диске для таблиц теста «%1». Ничего не "
                               "импортировано, тест остался прежним.")
                    .arg(folder_));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw platform::EInOutError(
                QStringLiteral("Таблицы теста «%1» заняты другой программой. Ничего не "
                               "импортировано.")
                    .arg(folder_));
        default:
            throw platform::EInOutError(
                QStringLiteral("Не удаётся записать таблицы теста «%1» (%2). Ничего не "
                               "импортировано, тест остался прежним.")
                    .arg(folder_, engine));
    }
}

}  // namespace bank
