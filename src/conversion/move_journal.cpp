#include "conversion/move_journal.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <optional>

#include "platform_core/error.h"

using namespace Qt::StringLiterals;

namespace store::conversion {
namespace {

enum class StepState { Pending, Done, Broken };

// Whether anything at all is there under the name, a link that leads nowhere included.
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the two names are links of one file: where a file system cannot rename without
// replacing, a move is a new link and the removal of the old one, and a kill between the two
// leaves both.
bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

class Steps {
  public:
    Steps(const QString& folder, const std::vector<Move>& moves) : dir_(folder), moves_(moves) {}

    // A move whose file is still under its old name is pending, even where its new name is
    // taken yet: the new tables come in only after the old ones have gone.
    StepState state(const Move& move) const {
        if (move.from.isEmpty())
            return QFileInfo(path(move.to)).isDir() ? StepState::Done : StepState::Pending;
        if (present(path(move.from))) return StepState::Pending;
        return present(path(move.to)) ? StepState::Done : StepState::Broken;
    }

    // Never replaces a file: a rename would silently replace the one whose name is taken.
    bool make(const Move& move) const {
        if (move.from.isEmpty()) return QFileInfo(path(move.to)).isDir() || dir_.mkdir(move.to);
        if (sameFile(path(move.from), path(move.to))) return QFile::remove(path(move.from));
        return !present(path(move.to)) && QFile::rename(path(move.from), path(move.to));
    }

    // A folder that was made goes only when it is empty again; left, it harms nothing.
    bool undo(const Move& move) const {
        if (move.from.isEmpty()) {
            dir_.rmdir(move.to);
            return true;
        }
        return QFile::rename(path(move.to), path(move.from));
    }

    // Undoes the moves before the one at `end` that were made, last first; the first that
    // cannot be undone, or nothing.
    std::optional<Move> undoBefore(size_t end) const {
        for (size_t i = end; i-- > 0;) {
            const Move& move = moves_[i];
            if (!move.from.isEmpty() && sameFile(path(move.from), path(move.to)))
                QFile::remove(path(move.to));
            const StepState now = state(move);
            if (now == StepState::Pending) continue;
            if (now == StepState::Broken || !undo(move)) return move;
        }
        return std::nullopt;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

  private:
    QDir dir_;
    const std::vector<Move>& moves_;
};

QByteArray journalText(const QString& workFolder, const std::vector<Move>& moves) {
    QJsonArray steps;
    for (const Move& move : moves)
        steps.append(QJsonObject{{u"from"_s, move.from}, {u"to"_s, move.to}});
    return QJsonDocument(QJsonObject{{u"work"_s, workFolder}, {u"moves"_s, steps}}).toJson();
}

struct Journal {
    QString workFolder;
    std::vector<Move> moves;
};

QString testName(const QString& folder) { return QFileInfo(folder).fileName(); }

[[noreturn]] void unreadableJournal(const QString& folder) {
    throw platform::EInOutError(
        QStringLiteral("Журнал прерванного преобразования теста «%1» («%2») не читается. "
                       "Исходные файлы теста находятся в его папке и в папке «Paradox».")
            .arg(testName(folder), QDir(folder).filePath(kJournalFile)));
}

// Only names of the folder itself and of its sub-folders: a journal is no way to move files
// elsewhere.
bool insideFolder(const QString& name) {
    return !name.isEmpty() && !QDir::isAbsolutePath(name) &&
           !QDir::cleanPath(name).startsWith(QStringLiteral("..")) && !name.contains(u'\\');
}

Journal readJournal(const QString& folder) {
    QFile file(QDir(folder).filePath(kJournalFile));
    if (!file.open(QIODevice::ReadOnly)) unreadableJournal(folder);
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    Journal journal{root.value(u"work"_s).toString(), {}};
    if (!insideFolder(journal.workFolder)) unreadableJournal(folder);
    for (const QJsonValue& step : root.value(u"moves"_s).toArray()) {
        Move move{step[u"from"_s].toString(), step[u"to"_s].toString()};
        if ((!move.from.isEmpty() && !insideFolder(move.from)) || !insideFolder(move.to))
            unreadableJournal(folder);
        journal.moves.push_back(move);
    }
    if (journal.moves.empty()) unreadableJournal(folder);
    return journal;
}

// Work folders untouched for this long belong to no conversion still running, on this computer
// or on another one sharing the data root: a running one writes its tables into its folder.
constexpr qint64 kAbandonedAfterSeconds = 3600;

void removeWorkFolders(const QString& folder, qint64 untouchedForSeconds = 0) {
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo& work :
         dir.entryInfoList({kWorkFolderPrefix + QStringLiteral("??????")},
                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (work.lastModified().secsTo(now) >= untouchedForSeconds)
            QDir(work.filePath()).removeRecursively();
}

void finish(const QString& folder) {
    removeWorkFolders(folder);
    QFile::remove(QDir(folder).filePath(kJournalFile));
}

[[noreturn]] void cannotRecover(const QString& folder, const Steps& steps, const Move& move) {
    throw platform::EInOutError(
        QStringLiteral("Преобразование теста «%1», прерванное ранее, нельзя ни завершить, ни "
                       "отменить: не удаётся переместить «%2» в «%3». Исходные файлы теста "
                       "находятся в его папке и в папке «Paradox»; журнал преобразования — «%4».")
            .arg(testName(folder), steps.path(move.from), steps.path(move.to),
                 steps.path(kJournalFile)));
}

// Whether the moves made are the first ones and each of the others still has its file:
// then finishing them is right, since the journal is written only once the new tables are
// complete and checked.
bool canFinish(const Steps& steps, const std::vector<Move>& moves) {
    bool pendingSeen = false;
    for (const Move& move : moves) {
        const StepState state = steps.state(move);
        if (state == StepState::Broken || (state == StepState::Done && pendingSeen)) return false;
        pendingSeen = pendingSeen || state == StepState::Pending;
    }
    return true;
}

}  // namespace

MoveJournal::MoveJournal(const QString& folder, const QString& workFolder, std::vector<Move> moves)
    : folder_(folder), workFolder_(workFolder), moves_(std::move(moves)) {
    QSaveFile journal(QDir(folder).filePath(kJournalFile));
    // Committing syncs the journal to the disk before the first move is made.
    if (!journal.open(QIODevice::WriteOnly) || journal.write(journalText(workFolder, moves_)) < 0 ||
        !journal.commit())
        throw platform::EInOutError(QStringLiteral("Не удаётся записать журнал преобразования «%1»")
                                        .arg(QDir(folder).filePath(kJournalFile)));
}

void MoveJournal::run() {
    const Steps steps(folder_, moves_);
    for (size_t i = 0; i < moves_.size(); ++i) {
        if (steps.make(moves_[i])) continue;
        const Move failed = moves_[i];
        if (const std::optional<Move> stuck = steps.undoBefore(i))
            cannotRecover(folder_, steps, *stuck);
        QFile::remove(steps.path(kJournalFile));
        throw platform::EInOutError(QStringLiteral("Не удаётся переместить файл «%1» в «%2»")
                                        .arg(steps.path(failed.from), steps.path(failed.to)));
    }
    finish(folder_);
}

Recovery recoverMoves(const QString& folder) {
    if (!present(QDir(folder).filePath(kJournalFile))) {
        removeWorkFolders(folder, kAbandonedAfterSeconds);
        return Recovery::NothingBegun;
    }
    const Journal journal = readJournal(folder);
    const Steps steps(folder, journal.moves);
    if (canFinish(steps, journal.moves)) {
        bool finished = true;
        for (const Move& move : journal.moves)
            if (steps.state(move) == StepState::Pending && !(finished = steps.make(move))) break;
        if (finished) {
            finish(folder);
            return Recovery::Finished;
        }
    }
    if (const std::optional<Move> stuck = steps.undoBefore(journal.moves.size()))
        cannotRecover(folder, steps, *stuck);
    finish(folder);
    return Recovery::Undone;
}

}  // namespace store::conversion
