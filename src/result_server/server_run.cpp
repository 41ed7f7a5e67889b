#include "result_server/server_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <map>
#include <vector>

#include "platform_core/error.h"
#include "result_server/libpq.h"
#include "result_server/published_tests.h"
#include "result_server/result_delivery.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

using Rows = std::vector<std::vector<QVariant>>;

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
    libpq().clear(result);
    return rows;
}

QByteArray fromHex(const QByteArray& bytea) {
    return bytea.startsWith("\\x") ? QByteArray::fromHex(bytea.mid(2)) : bytea;
}

// The run's three tables, made once in a process and held in memory, where each run's rows go
// before the tables are written whole into the run's folder: a run reads no schema and waits
// for no disk.
class RunTables {
  public:
    RunTables() {
        const QTemporaryDir made;
        if (!made.isValid())
            throw platform::Error(
                u"Не удаётся создать временную папку: %1"_s.arg(made.errorString()));
        add(made.path(), store::kQuestionTable, store::questionFields(), store::questionIndexes());
        add(made.path(), store::kAnswerTable, store::answerFields(), store::answerIndexes());
        add(made.path(), store::kGradeTable, store::gradeFields(), store::gradeIndexes());
    }

    // The table holds these rows alone, in the columns named, with the keys the server gave.
    void write(const QString& folder, const QString& file, const QStringList& columns,
               const Rows& rows) const {
        sqlite::Connection& table = *tables_.at(file);
        const QString name = sqlite::quoted(QFileInfo(file).completeBaseName());
        QStringList quoted;
        for (const QString& column : columns) quoted << sqlite::quoted(column);
        const QString insert = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
            name, quoted.join(u", "_s), QStringList(columns.size(), u"?"_s).join(u", "_s));
        table.writeTransaction([&] {
            table.run(u"DELETE FROM "_s + name);
            for (const std::vector<QVariant>& row : rows) table.query(insert).bindAll(row).run();
        });
        QFile written(folder + u'/' + file);
        const QByteArray bytes = table.image();
        if (!written.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            written.write(bytes) != bytes.size() || !written.flush())
            throw platform::Error(u"Не удаётся записать таблицу «%1»: %2"_s.arg(
                written.fileName(), written.errorString()));
    }

  private:
    void add(const QString& folder, const QString& file, const std::vector<store::FieldDef>& fields,
             const std::vector<store::IndexDef>& indexes) {
        store::Table table(file);
        table.SetDatabaseName(folder);
        table.createTable(fields, indexes);
        tables_[file] = std::make_unique<sqlite::Connection>(folder + u'/' + file,
                                                             sqlite::Connection::Mode::Memory);
    }

    std::map<QString, std::unique_ptr<sqlite::Connection>> tables_;
};

const RunTables& runTables() {
    static const RunTables tables;
    return tables;
}

// The connection of the last run, kept for the next: a lab PC runs one test after another, and
// a new connection costs the server a process and the plans of the run's functions.
std::shared_ptr<ServerLink>& keptLink(const ServerAddress& address) {
    static ServerAddress linked;
    static std::shared_ptr<ServerLink> link;
    const bool sameServer = linked.connection == address.connection && linked.role == address.role;
    if (!sameServer || (link && link->broken())) link.reset();
    linked = address;
    return link;
}

std::shared_ptr<ServerLink> connected(const ServerAddress& address) {
    std::shared_ptr<ServerLink>& link = keptLink(address);
    if (!link) link = std::make_shared<ServerLink>(address);
    return link;
}

// The run's texts are this user's alone and last as long as the run: they go to the user's
// runtime folder, which the system keeps in memory, where the session has one.
QString privateFolders() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

}  // namespace

ServerRun::ServerRun(const ServerAddress& address, const QString& test)
    : folder_(privateFolders() + u"/ekzamenator-run-XXXXXX"_s), test_(test) {
    if (!folder_.isValid())
        throw platform::Error(
            u"Не удаётся создать временную папку: %1"_s.arg(folder_.errorString()));
    start(address);
    loadTexts();
}

ServerRun::~ServerRun() = default;

// A connection kept from an earlier run may have broken since (a restarted server): one more
// try on a new one. A run that the first try started all the same is never finished and grades
// nothing. A server that did not answer in time is not tried again, so that the learner waits a
// bounded time.
void ServerRun::start(const ServerAddress& address) {
    const bool reused = keptLink(address) != nullptr;
    try {
        link_ = connected(address);
        id_ = startRun(*link_, test_, QSysInfo::machineHostName());
        return;
    } catch (const EServerTimeout&) {
        throw;
    } catch (const platform::EDatabaseError&) {
        if (!reused || !link_->broken()) throw;
    }
    link_ = connected(address);
    id_ = startRun(*link_, test_, QSysInfo::machineHostName());
}

void ServerRun::loadTexts() {
    using QS = store::QuestionSchema;
    using AS = store::AnswerSchema;
    Rows questions;
    for (const auto& row : rowsOf(link_->execRepeated(
             "SELECT qid, number, text, sec, pict FROM ekzamenator.run_questions($1)", {id_})))
        questions.push_back({row[0].toLongLong(), row[1].toLongLong(), QString::fromUtf8(row[2]),
                             row[3].toLongLong(),
                             row[4].isNull() ? QVariant() : QVariant(fromHex(row[4]))});
    runTables().write(folder(), store::kQuestionTable,
                      {QS::kQid, QS::kNumber, QS::kText, QS::kSeconds, QS::kPicture}, questions);
    // The answers keep their order and their keys; their points stay on the server.
    Rows answers;
    for (const auto& row : rowsOf(
             link_->execRepeated("SELECT aid, qid, text FROM ekzamenator.run_answers($1)", {id_})))
        answers.push_back({row[0].toLongLong(), row[1].toLongLong(), 0, QString::fromUtf8(row[2])});
    runTables().write(folder(), store::kAnswerTable, {AS::kAid, AS::kQid, AS::kValue, AS::kText},
                      answers);
}

std::int64_t ServerRun::answer(std::optional<qint64> aid, std::int32_t sec) {
    const std::int64_t total = answerRun(*link_, id_, answered_ + 1, aid, sec);
    ++answered_;
    return total;
}

ServerRun::Graded ServerRun::finish(const QString& name) {
    if (graded_) return *graded_;
    const Graded graded = finishRun(*link_, id_, name);
    writeBand(graded);
    graded_ = graded;
    return graded;
}

void ServerRun::keep(const QString& name, const std::vector<store::AttemptRow>& choices) const {
    keepRun(
        {id_, test_, store::cutToSize(name, store::ResultSchema::kNameSize), answered_, choices});
}

// Grading opens the folder's grade table only once the server has chosen the band.
void ServerRun::writeBand(const Graded& graded) const {
    using GS = store::GradeSchema;
    Rows bands;
    if (graded.grade) bands.push_back({graded.ball, *graded.grade});
    runTables().write(folder(), store::kGradeTable, {GS::kBall, GS::kText}, bands);
}

}  // namespace store::server
