/*
 * Reads a test folder's tables into a PublishedTest in memory and hands it to publishTest.
 * readTestFolder first checks that the folder and its question table exist, then makes one pass
 * each over the questions, answers and grades, keeping the records in the order the table yields
 * them. publishFolder finishes all reading before it calls publishTest, so a folder that fails to
 * read sends nothing.
 */
#include "result_server/test_publication.h"

#include <QDir>
#include <QFileInfo>

#include "platform_core/error.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

// Walks every record of one table of the folder.
template <typename Visit>
void eachRecord(const QString& folder, const QString& file, Visit&& visit) {
    // The visitor is given the open table standing on the current record, so it must copy out what
    // it needs and leave the cursor alone. An empty table never calls it.
    store::Table table(file);
    table.SetDatabaseName(folder);
    table.open();
    for (table.first(); !table.eof(); table.next()) visit(table);
    table.close();
}

}  // namespace

PublishedTest readTestFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir() || !QFileInfo::exists(QDir(folder).filePath(kQuestionTable)))
        throw platform::EDatabaseError(
            u"в папке «%1» нет теста (нет файла %2)"_s.arg(folder, kQuestionTable));
    PublishedTest test;
    // The last part of the absolute path becomes the test's name: tests/physics gives "physics".
    test.name = QDir(info.absoluteFilePath()).dirName();
    const QString path = info.absoluteFilePath();
    eachRecord(path, kQuestionTable, [&](store::Table& t) {
        // The values go in by position, so their order must match the element type's; the same
        // holds for the answers and grades below.
        test.questions.push_back({t.fieldByName(QuestionSchema::kQid).asInteger(),
                                  t.fieldByName(QuestionSchema::kNumber).asInteger(),
                                  t.fieldByName(QuestionSchema::kText).asString(),
                                  t.fieldByName(QuestionSchema::kSeconds).asInteger(),
                                  t.fieldByName(QuestionSchema::kPicture).asBytes()});
    });
    eachRecord(path, kAnswerTable, [&](store::Table& t) {
        test.answers.push_back({t.fieldByName(AnswerSchema::kAid).asInteger(),
                                t.fieldByName(AnswerSchema::kQid).asInteger(),
                                t.fieldByName(AnswerSchema::kValue).asInteger(),
                                t.fieldByName(AnswerSchema::kText).asString()});
    });
    eachRecord(path, kGradeTable, [&](store::Table& t) {
        test.grades.push_back({t.fieldByName(GradeSchema::kBall).asInteger(),
                               t.fieldByName(GradeSchema::kText).asString()});
    });
    return test;
}

qint64 publishFolder(const ServerAddress& teacher, const QString& folder) {
    return publishTest(teacher, readTestFolder(folder));
}

}  // namespace store::server
