#include "conversion/conversion.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "conversion/move_journal.h"
#include "conversion/table_copy.h"
#include "os/os.h"
#include "platform_core/error.h"
#include "store/layout.h"

namespace store::conversion {
namespace {

struct OldTable {
    TableDefinition definition;
    paradox::Table table;  // without records when the folder lacks the table
};

QString tablePath(const QString& folder, const QString& fileName) {
    return os::resolve(os::join(folder, fileName));
}

QString testNameOf(const QString& folder) { return QFileInfo(folder).fileName(); }

// The four tables, read completely before anything is written. A folder without one of the
// grade and result tables gets it empty, as a new test has it.
std::vector<OldTable> readOldTables(const QString& folder) {
    std::vector<OldTable> tables;
    for (const TableDefinition& definition : testTables()) {
        const QString path = tablePath(folder, definition.fileName);
        if (QFileInfo(path).isFile())
            tables.push_back({definition, readOldTable(path, definition)});
        else
            tables.push_back({definition, {}});
    }
    return tables;
}

std::unique_ptr<QTemporaryDir> workFolder(const QString& folder) {
    auto work =
        std::make_unique<QTemporaryDir>(os::join(folder, QStringLiteral(".conversion-XXXXXX")));
    if (!work->isValid())
        throw platform::EInOutError(
            QStringLiteral("Тест «%1» нельзя преобразовать: в его папку нельзя записывать. "
                           "Преобразуйте его на компьютере, где папка теста доступна для записи.")
                .arg(testNameOf(folder)));
    return work;
}

void writeNewTables(const QString& work, const std::vector<OldTable>& tables) {
    for (const OldTable& old : tables) {
        writeNewTable(work, old.definition, old.table);
        checkNewTable(work, old.definition, qint64(old.table.records().size()));
    }
}

// Files of the old tables: every "Question.*", "Answer.*", "Verify.*" and "user.*", matched
// without regard to case, with the indexes and blob files beside the tables.
bool isOldTableFile(const QString& name) {
    const qsizetype dot = name.indexOf(u'.');
    if (dot <= 0) return false;
    const QString base = name.left(dot);
    for (const TableDefinition& definition : testTables())
        if (QFileInfo(definition.fileName).completeBaseName().compare(base, Qt::CaseInsensitive) ==
            0)
            return true;
    return false;
}

void replaceTables(const QString& folder, const QString& work) {
    MoveJournal journal;
    const QString oldFiles = tablePath(folder, kOldFilesFolder);
    journal.ensureFolder(oldFiles);
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isOldTableFile(name)) journal.move(dir.filePath(name), os::join(oldFiles, name));
    for (const TableDefinition& definition : testTables())
        journal.move(os::join(work, definition.fileName), os::join(folder, definition.fileName));
    journal.keep();
}

}  // namespace

bool isOldTestFolder(const QString& folder) {
    return paradox::isParadoxTable(tablePath(folder, kQuestionTable));
}

void convertTestFolder(const QString& folder) {
    const std::vector<OldTable> tables = readOldTables(folder);
    const std::unique_ptr<QTemporaryDir> work = workFolder(folder);
    writeNewTables(work->path(), tables);
    replaceTables(folder, work->path());
}

}  // namespace store::conversion
