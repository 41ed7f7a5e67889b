/*
 * Runs a test on the results server while the runner reads its texts from local tables. The
 * constructor opens the run first, since the later calls name its id, then fills a private folder
 * with question, answer and grade tables. Answers go to the server one at a time and bring back
 * its total; finishing asks for the grade and puts it in the folder's grade table.
 */
#include "testing/server_run.h"

#include <QFileInfo>
#include <QSysInfo>
#include <vector>

#include "platform_core/error.h"
#include "result_server/libpq.h"
#include "result_server/published_tests.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

using namespace Qt::StringLiterals;

namespace {

using store::server::libpq;

// The rows of a statement's result as texts, NULL as a null QByteArray; cleared here.
std::vector<std::vector<QByteArray>> rowsOf(PGresult* result) {
    std::vector<std::vector<QByteArray>> rows;
    for (int row = 0; row < libpq().ntuples(result); ++row) {
        std::vector<QByteArray> values;
        for (int column = 0; column < libpq().nfields(result); ++column)
            values.push_back(libpq().getisnull(result, row, column)
                                 ? QByteArray()
                                 : QByteArray(libpq().getvalue(result, row, column),
                                              libpq().getlength(result, row, column)));
        rows.push_back(std::move(values));
    }
    // The byte arrays are copies made with the server's own lengths, so the rows outlive the
    // result; it can be cleared only after the loops.
    libpq().clear(result);
    return rows;
}

// Turns a bytea in its hex text form into bytes: "\x4142" gives "AB". A value without the prefix
// comes back as it is.
QByteArray fromHex(const QByteArray& bytea) {
    return bytea.startsWith("\\x") ? QByteArray::fromHex(bytea.mid(2)) : bytea;
}

void createTable(const QString& folder, const QString& file,
                 const std::vector<store::FieldDef>& fields,
                 const std::vector<store::IndexDef>& indexes) {
    store::Table table(file);
    table.SetDatabaseName(folder);
    table.createTable(fields, indexes);
}

// Rows go into a table of the folder with the keys the server gave them.
void insertRows(const QString& folder, const QString& file, const QStringList& columns,
                const std::vector<std::vector<QVariant>>& rows) {
    store::sqlite::Connection db(folder + u'/' + file, store::sqlite::Connection::Mode::Existing);
    QStringList quoted;
    for (const QString& column : columns) quoted << store::sqlite::quoted(column);
    // The SQL table is named after the file without its suffix, and each column gets one
    // placeholder: two columns give "?, ?". Every row must therefore hold its values in the order
    // of the columns.
    const QString sql = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
        store::sqlite::quoted(QFileInfo(file).completeBaseName()), quoted.join(u", "_s),
        QStringList(columns.size(), u"?"_s).join(u", "_s));
    // One transaction holds all the rows, so they share a single commit.
    db.writeTransaction([&] {
        for (const std::vector<QVariant>& row : rows) db.query(sql).bindAll(row).run();
    });
}

}  // namespace

ServerRun::ServerRun(const store::server::ServerAddress& address, const QString& test)
    : link_(std::make_unique<store::server::ServerLink>(address)) {
    // Checked before the run is started, so that a failure here leaves no run begun on the server.
    if (!folder_.isValid())
        throw platform::Error(
            u"Не удаётся создать временную папку: %1"_s.arg(folder_.errorString()));
    id_ = store::server::startRun(*link_, test, QSysInfo::machineHostName());
    loadTexts();
}

ServerRun::~ServerRun() = default;

void ServerRun::loadTexts() {
    using QS = store::QuestionSchema;
    using AS = store::AnswerSchema;
    const QString path = folder();
    createTable(path, store::kQuestionTable, store::questionFields(), store::questionIndexes());
    createTable(path, store::kAnswerTable, store::answerFields(), store::answerIndexes());
    // The grade table starts empty; writeBand fills it once the run is graded.
    createTable(path, store::kGradeTable, store::gradeFields(), store::gradeIndexes());
    std::vector<std::vector<QVariant>> questions;
    for (const auto& row : rowsOf(link_->exec(
             "SELECT qid, number, text, sec, pict FROM ekzamenator.run_questions($1)", {id_})))
        questions.push_back({row[0].toLongLong(), row[1].toLongLong(), QString::fromUtf8(row[2]),
                             row[3].toLongLong(),
                             row[4].isNull() ? QVariant() : QVariant(fromHex(row[4]))});
    insertRows(path, store::kQuestionTable,
               {QS::kQid, QS::kNumber, QS::kText, QS::kSeconds, QS::kPicture}, questions);
    // The answers keep their order and their keys; their points stay on the server.
    std::vector<std::vector<QVariant>> answers;
    for (const auto& row :
         rowsOf(link_->exec("SELECT aid, qid, text FROM ekzamenator.run_answers($1)", {id_})))
        answers.push_back({row[0].toLongLong(), row[1].toLongLong(), 0, QString::fromUtf8(row[2])});
    // Each answer is stored with 0 points, so the runner's own sum does not grow by a choice until
    // the server's total arrives.
    insertRows(path, store::kAnswerTable, {AS::kAid, AS::kQid, AS::kValue, AS::kText}, answers);
}

std::int64_t ServerRun::answer(std::optional<qint64> aid, std::int32_t sec) {
    const std::int64_t total = store::server::answerRun(*link_, id_, answered_ + 1, aid, sec);
    // Counted only after the server has replied: with two answers counted the next goes as number
    // 3, and stays number 3 if the call throws.
    ++answered_;
    return total;
}

ServerRun::Graded ServerRun::finish(const QString& name) {
    // A repeated call returns the first grade without asking the server or adding a second row;
    // its name is ignored.
    if (graded_) return *graded_;
    const Graded graded = store::server::finishRun(*link_, id_, name);
    writeBand(graded);
    graded_ = graded;
    return graded;
}

void ServerRun::writeBand(const Graded& graded) {
    // Without a grade the table stays empty; otherwise it gets one row, at exactly the score
    // reached.
    if (!graded.grade) return;
    using GS = store::GradeSchema;
    insertRows(folder(), store::kGradeTable, {GS::kBall, GS::kText},
               {{graded.ball, *graded.grade}});
}
