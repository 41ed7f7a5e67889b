/*
 * Turns an OldTest into a folder of Paradox tables for tests to read. Each table gets its own
 * ParadoxWriter, filled from the matching vector; once all four are filled they are saved,
 * followed by the index files. The names returned are collected in the order of writing, and a
 * failed write throws, leaving the earlier files in place.
 */
#include "old_test_writer.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace testsupport {
namespace {

// A null variant makes the writer fill the field with zero bytes, a blank, which differs from a
// stored 0.
QVariant optional(const std::optional<int>& value) { return value ? QVariant(*value) : QVariant(); }

QVariant nonEmpty(const QByteArray& bytes) {
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

// Replaces the caller's lastAutoIncrement even with nullopt, in which case the header takes the
// largest key encoded; Answer and Verify keep the caller's value.
ParadoxOptions keyed(ParadoxOptions options, std::optional<qint32> lastKey) {
    options.lastAutoIncrement = lastKey;
    return options;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

QStringList writeOldTest(const QString& folder, const OldTest& test, ParadoxOptions options) {
    const QDir dir(folder);
    ParadoxWriter questions("Question.db",
                            {{"Qid", ParadoxType::AutoIncrement, 4},
                             {"Text", ParadoxType::Alpha, 255},
                             {"Number", ParadoxType::Long, 4},
                             {"SecForAnsw", ParadoxType::Long, 4},
                             {"Pict", ParadoxType::Graphic, 11}},
                            keyed(options, test.lastQid));
    for (const auto& q : test.questions)
        questions.addRecord({q.qid, q.text, q.number, optional(q.seconds), nonEmpty(q.picture)});
    ParadoxWriter answers("Answer.db",
                          {{"Aid", ParadoxType::AutoIncrement, 4},
                           {"Qid", ParadoxType::Long, 4},
                           {"Value", ParadoxType::Long, 4},
                           {"Text", ParadoxType::Alpha, 255}},
                          options);
    for (const auto& a : test.answers) answers.addRecord({a.aid, a.qid, optional(a.value), a.text});
    // An 11-byte memo keeps 1 byte in the record beside its 10-byte tail, so a band text of two
    // characters already brings Verify.MB into being.
    ParadoxWriter bands("Verify.db",
                        {{"Ball", ParadoxType::Long, 4}, {"Text", ParadoxType::Memo, 11}}, options);
    for (const auto& b : test.bands) bands.addRecord({b.ball, b.text});
    ParadoxWriter results("user.db",
                          {{"ID", ParadoxType::AutoIncrement, 4},
                           {"Name", ParadoxType::Alpha, 40},
                           {"DT", ParadoxType::Timestamp, 8},
                           {"Ball", ParadoxType::Long, 4}},
                          keyed(options, test.lastResultId));
    for (const auto& r : test.results) results.addRecord({r.id, r.name, r.time, r.ball});

    QStringList files;
    for (const ParadoxWriter* table : {&questions, &answers, &bands, &results}) {
        table->write(dir.filePath(table->tableName()));
        files << table->tableName();
        // Must build the same name as ParadoxWriter::write, which saves the .MB only when blobs
        // were stored.
        if (!table->blobBytes().isEmpty())
            files << QFileInfo(table->tableName()).completeBaseName() + ".MB";
    }
    // The primary indexes and the secondary ones of Qid and the results, some named in capitals.
    for (const QString index : {"Question.PX", "ANSWER.PX", "Answer.X02", "Answer.Y02", "Verify.PX",
                                "user.PX", "USER.X02", "user.Y02"}) {
        writeFile(dir.filePath(index), "index " + index.toUtf8());
        files << index;
    }
    return files;
}

}  // namespace testsupport
