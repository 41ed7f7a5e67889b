/*
 * Converts a test's folder from the old table format to the current one in place, and tells which
 * format a folder has. convertTestFolder reads all the old tables into memory, writes and checks
 * the new ones in a temporary folder inside the test's folder, and only then swaps the files
 * through a MoveJournal. A failure before the swap therefore leaves the old tables where they
 * were. For a swap that was interrupted, recoverConversion goes back to the journal's moves.
 */
#include "conversion/conversion.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "conversion/move_journal.h"
#include "conversion/table_copy.h"
#include "os/os.h"
#include "platform_core/error.h"
#include "platform_core/files.h"
#include "store/layout.h"

namespace store::conversion {
namespace {

// Of a table's notes, so many are told; the rest are counted.
constexpr qsizetype kNotesPerTable = 20;

struct OldTable {
    TableDefinition definition;
    paradox::Table table;  // without records when the folder lacks the table
};

QString tablePath(const QString& folder, const QString& fileName) {
    return os::resolve(os::join(folder, fileName));
}

QString testNameOf(const QString& folder) { return QFileInfo(folder).fileName(); }

// Whether anything is there under the name: a file, a folder, a pipe, a link that leads nowhere.
bool present(const QString& path) {
    // exists() follows a link and says no when its target is missing, so the link itself is asked
    // about as well.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A test cannot go without its questions and their answers; the grade and result tables of a
// new test are empty.
bool isNeeded(const TableDefinition& definition) {
    return definition.fileName == kQuestionTable || definition.fileName == kAnswerTable;
}

// Two tables whose names differ only in case would become one file: neither is taken.
void requireOneOfEach(const QString& folder) {
    const QDir dir(folder);
    // Hidden and system entries are listed too, and folders as well as files, so that whatever
    // bears a table's name is counted.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const TableDefinition& definition : testTables()) {
        QStringList same;
        for (const QString& name : names)
            if (name.compare(definition.fileName, Qt::CaseInsensitive) == 0) same << name;
        if (same.size() > 1)
            throw platform::EDatabaseError(
                QStringLiteral("Тест «%1» нельзя преобразовать: в его папке таблицы «%2», имена "
                               "которых различаются только регистром букв. Оставьте одну из них "
                               "(например, перенесите записи другой в неё) и повторите.")
                    .arg(testNameOf(folder), same.join(QStringLiteral("», «"))));
    }
}

// The four tables, read completely before anything is written.
std::vector<OldTable> readOldTables(const QString& folder) {
    requireOneOfEach(folder);
    std::vector<OldTable> tables;
    for (const TableDefinition& definition : testTables()) {
        const QString path = tablePath(folder, definition.fileName);
        // Only an absent table may be replaced by an empty one. Something present but unreadable
        // goes to readOldTable and is not passed over as missing.
        if (present(path))
            tables.push_back({definition, readOldTable(path, definition)});
        else if (isNeeded(definition))
            throw platform::EDatabaseError(
                QStringLiteral("Тест «%1» нельзя преобразовать: в его папке нет таблицы «%2»")
                    .arg(testNameOf(folder), definition.fileName));
        else
            tables.push_back({definition, {}});
    }
    return tables;
}

// The folder lies inside the test's own, which proves early that it can be written to and lets the
// moves use names relative to one folder. QTemporaryDir deletes it when destroyed, so the caller
// keeps the pointer until the swap is over.
std::unique_ptr<QTemporaryDir> workFolder(const QString& folder) {
    auto work = std::make_unique<QTemporaryDir>(
        os::join(folder, kWorkFolderPrefix + QStringLiteral("XXXXXX")));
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
        // Each table is checked against the number of records read, while the old files are still
        // in place; for an absent table that number is 0.
        checkNewTable(work, old.definition, qint64(old.table.records().size()));
    }
}

// Files of the old tables: every "Question.*", "Answer.*", "Verify.*" and "user.*", matched
// without regard to case, with the indexes and blob files beside the tables.
bool isOldTableFile(const QString& name) {
    // The base ends at the first dot, so "question.PX" and "Question.db.bak" both match, while
    // "Questions.db" does not. A name without a dot gives -1 and one that starts with a dot gives
    // 0; neither is taken.
    const qsizetype dot = name.indexOf(u'.');
    if (dot <= 0) return false;
    const QString base = name.left(dot);
    for (const TableDefinition& definition : testTables())
        if (QFileInfo(definition.fileName).completeBaseName().compare(base, Qt::CaseInsensitive) ==
            0)
            return true;
    return false;
}

// The old files into "Paradox", then the new tables in their place.
std::vector<Move> replacingMoves(const QString& folder, const QString& work) {
    // The order matters: the old files have to leave first, because the new tables take over their
    // names.
    std::vector<Move> moves;
    const QDir dir(folder);
    const QString oldFiles = QFileInfo(tablePath(folder, kOldFilesFolder)).fileName();
    // An empty source stands for a folder to be made; the entry is left out when the folder is
    // already there.
    if (!QFileInfo(dir.filePath(oldFiles)).isDir()) moves.push_back({QString(), oldFiles});
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isOldTableFile(name)) moves.push_back({name, oldFiles + u'/' + name});
    const QString workName = QFileInfo(work).fileName();
    for (const TableDefinition& definition : testTables())
        moves.push_back({workName + u'/' + definition.fileName, definition.fileName});
    return moves;
}

void replaceTables(const QString& folder, const QString& work) {
    MoveJournal journal(folder, QFileInfo(work).fileName(), replacingMoves(folder, work));
    journal.run();
}

QStringList notesOf(const std::vector<OldTable>& tables) {
    QStringList notes;
    for (const OldTable& old : tables) {
        const QStringList& all = old.table.notes();
        // With 25 notes the first 20 are copied and a line counting the other 5 follows; with
        // exactly 20 there is no such line.
        notes << all.mid(0, kNotesPerTable);
        if (all.size() > kNotesPerTable)
            notes << QStringLiteral("И ещё замечаний о таблице «%1»: %2")
                         .arg(old.definition.fileName)
                         .arg(all.size() - kNotesPerTable);
    }
    return notes;
}

}  // namespace

FolderFormat folderFormat(const QString& folder) {
    const QString path = tablePath(folder, kQuestionTable);
    if (!present(path)) return FolderFormat::None;
    // The explicit length keeps the zero byte that ends the signature, so 16 bytes are compared
    // and not 15.
    static const QByteArray sqliteMagic("SQLite format 3\0", 16);
    const std::optional<QByteArray> head = platform::readRegularFile(path, sqliteMagic.size());
    if (head && *head == sqliteMagic) return FolderFormat::Current;
    if (paradox::isParadoxTable(path)) return FolderFormat::Old;
    return FolderFormat::Unknown;
}

QString unknownFormatText(const QString& folder) {
    return QStringLiteral(
               "Таблица вопросов «%1» не читается ни как таблица программы, ни как "
               "таблица старого формата: она повреждена или это не файл таблицы")
        .arg(tablePath(folder, kQuestionTable));
}

bool isOldTestFolder(const QString& folder) { return folderFormat(folder) == FolderFormat::Old; }

bool isConversionFolder(const QString& folder) {
    // Cleaning drops a trailing slash, which would otherwise make the file name empty.
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.fileName().startsWith(kWorkFolderPrefix)) return true;
    if (info.fileName().compare(kOldFilesFolder, Qt::CaseInsensitive) != 0) return false;
    const QString parent = info.dir().path();
    // The name alone is not enough, as a test could be called that too: the parent must be a test.
    // The journal counts as proof because in the middle of a swap the parent may have no question
    // table.
    return present(os::join(parent, kJournalFile)) || folderFormat(parent) != FolderFormat::None;
}

// True only when recoverMoves reports Finished; its other outcomes all give false.
bool recoverConversion(const QString& folder) { return recoverMoves(folder) == Recovery::Finished; }

// The notes are returned only after the swap has succeeded; any failure leaves by exception.
QStringList convertTestFolder(const QString& folder) {
    const std::vector<OldTable> tables = readOldTables(folder);
    const std::unique_ptr<QTemporaryDir> work = workFolder(folder);
    writeNewTables(work->path(), tables);
    replaceTables(folder, work->path());
    return notesOf(tables);
}

}  // namespace store::conversion
