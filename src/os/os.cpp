/*
 * Wraps the file and desktop services of Linux, and finds files whose names differ from the given
 * path only in letter case. A lookup tries the path as written, then a name found earlier, then
 * reads the folder. Found names are kept in a process-wide memo and checked on disk before each
 * reuse. Functions that take a path as written skip this matching, so callers resolve the path
 * first where case may differ.
 */
#include "os/os.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <optional>

#include "platform_core/error.h"
#include "platform_core/memo.h"
#include "platform_core/system_error.h"

namespace os {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool isHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.')) && name != QStringLiteral(".") &&
           name != QStringLiteral("..");
}

std::uint32_t attributesOf(const QString& folder, const QString& name) {
    const QByteArray path = native(join(folder, name));
    struct stat status {};
    // Follows links, so a link to a folder counts as a folder, while a broken link counts as none.
    const bool directory = ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
    return attributeWord(directory, ::access(path.constData(), W_OK) == 0, name);
}

bool existsAsWritten(const QString& path) {
    struct stat status {};
    // Does not follow links: a broken link still exists under its name, and resolve() leaves it as
    // it is.
    return ::lstat(native(path).constData(), &status) == 0;
}

// The entry of a folder whose name equals the wanted one (case-folded) without regard to case.
// Only the names are read.
QString listedEntry(const QString& folder, const QString& wanted) {
    DIR* directory = ::opendir(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!directory) return QString();
    QString match;
    // When several names differ only by case, the first one the file system lists wins.
    while (const dirent* item = ::readdir(directory)) {
        const QString entry = QFile::decodeName(item->d_name);
        if (entry.toCaseFolded() == wanted) {
            match = entry;
            break;
        }
    }
    ::closedir(directory);
    return match;
}

// The entries found by case so far, by folder and wanted name: the tables of a test are looked
// up at every opening, and a folder is read again only when the entry found is gone.
platform::Memo<QString, QString, 256>& foundEntries() {
    static platform::Memo<QString, QString, 256> entries;
    return entries;
}

QString entryKey(const QString& folder, const QString& wanted) {
    // No path can contain the zero character, so folder "a" with name "bc" and folder "ab" with
    // name "c" get different keys.
    return folder + QChar(u'\0') + wanted;
}

// The entry found before for the name, when it is still there.
std::optional<QString> foundBefore(const QString& folder, const QString& name) {
    const std::optional<QString> found = foundEntries().find(entryKey(folder, name.toCaseFolded()));
    // The entry may have been renamed or deleted since; the caller then looks further instead of
    // using a stale name.
    if (found && existsAsWritten(join(folder, *found))) return found;
    return std::nullopt;
}

// Reads the folder and keeps what it found.
QString listedAndKept(const QString& folder, const QString& name) {
    const QString wanted = name.toCaseFolded();
    const QString match = listedEntry(folder, wanted);
    // Misses are not kept, so a file created later is found at the next lookup.
    if (!match.isEmpty()) foundEntries().keep(entryKey(folder, wanted), match);
    return match;
}

QString matchingEntry(const QString& folder, const QString& name) {
    if (const std::optional<QString> found = foundBefore(folder, name)) return *found;
    return listedAndKept(folder, name);
}

// The path with its last name matched in its folder, when the folder exists as written and
// the path is written plainly (no empty piece, no separator at the end): the common case, in
// which the walk over every piece would find each folder as written.
std::optional<QString> resolvedInFolder(const QString& path) {
    const QChar separator = QDir::separator();
    const qsizetype cut = path.lastIndexOf(separator);
    // Covers a path without a separator, one directly under the root and one ending in a
    // separator; the walk in resolve() handles these.
    if (cut <= 0 || cut == path.size() - 1) return std::nullopt;
    const QString folder = path.left(cut);
    if (folder.contains(QString(2, separator))) return std::nullopt;
    const QString name = path.mid(cut + 1);
    if (const std::optional<QString> found = foundBefore(folder, name)) return join(folder, *found);
    // Nothing here means that a folder name itself may need matching, which the walk does.
    if (!existsAsWritten(folder)) return std::nullopt;
    const QString match = listedAndKept(folder, name);
    // The folder was just read, so a missing name is final and the path is returned as written.
    return match.isEmpty() ? path : join(folder, match);
}

// Returns a reference to the one opener, which lets setShellOpener() replace it in place.
ShellOpener& shellOpener() {
    static ShellOpener opener = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

}  // namespace

std::uint32_t attributeWord(bool directory, bool writable, const QString& name) {
    std::uint32_t word = 0;
    if (directory) word |= Directory;
    if (!writable) word |= ReadOnly;
    if (isHiddenName(name)) word |= Hidden;
    return word;
}

QString currentDirectory() { return QDir::toNativeSeparators(QDir::currentPath()); }

void setCurrentDirectory(const QString& path) {
    if (::chdir(native(path).constData()) != 0)
        throw platform::EInOutError(QStringLiteral("Не удаётся перейти в папку «%1»: %2")
                                        .arg(path, platform::systemErrorText(errno)));
}

QString join(const QString& folder, const QString& name) {
    // An empty folder stands for the current directory, so the name stays relative instead of
    // gaining a leading separator.
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QDir::separator())) return folder + name;
    return folder + QDir::separator() + name;
}

QString resolve(const QString& path) {
    if (path.isEmpty() || existsAsWritten(path)) return path;
    if (const std::optional<QString> resolved = resolvedInFolder(path)) return *resolved;
    const QChar separator = QDir::separator();
    const QStringList pieces = path.split(separator);
    // Splitting drops the leading separator, so it is put back here to keep an absolute path
    // absolute.
    QString resolved = path.startsWith(separator) ? QString(separator) : QString();
    // Once one piece is missing, nothing below it can exist, so the remaining pieces are appended
    // without touching the disk. With only "/data/Tests" on disk, "/DATA/tests/New/a.db" becomes
    // "/data/Tests/New/a.db".
    bool found = true;
    for (const QString& piece : pieces) {
        // Empty pieces come from leading, doubled or closing separators; doubled ones thus
        // collapse into one.
        if (piece.isEmpty()) continue;
        QString next = join(resolved, piece);
        if (found && !existsAsWritten(next)) {
            const QString match = matchingEntry(resolved, piece);
            if (match.isEmpty())
                found = false;
            else
                next = join(resolved, match);
        }
        resolved = next;
    }
    // The closing separator was lost as an empty piece and is restored.
    if (path.endsWith(separator) && !resolved.endsWith(separator)) resolved += separator;
    return resolved;
}

bool isPortableName(const QString& name) {
    // The name must match up to its first dot: "nul.txt" and "COM1" are refused, "null" and
    // "COM10" are not.
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    // The test for a dot at the end also refuses "." and "..".
    if (name.isEmpty() || name.endsWith(u' ') || name.endsWith(u'.')) return false;
    for (const QChar character : name)
        if (character.unicode() < 0x20 || forbidden.contains(character)) return false;
    return !reserved.match(name).hasMatch();
}

bool fileExists(const QString& path) { return isFileAsWritten(resolve(path)); }

bool isFileAsWritten(const QString& path) {
    struct stat status {};
    // Follows links, so a link to a regular file counts as a file.
    return ::stat(native(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool folderExists(const QString& path) { return QFileInfo(resolve(path)).isDir(); }

bool isWritable(const QString& path) { return ::access(native(path).constData(), W_OK) == 0; }

void makeFolder(const QString& path) {
    // The process's file mode mask narrows these rights. The parent folder must already exist.
    if (::mkdir(native(path).constData(), 0777) != 0)
        throw platform::EInOutError(QStringLiteral("Не удаётся создать папку «%1»: %2")
                                        .arg(path, platform::systemErrorText(errno)));
}

std::vector<Entry> listFolder(const QString& folder) {
    std::vector<Entry> entries;
    DIR* directory = ::opendir(native(folder).constData());
    if (!directory) return entries;
    while (const dirent* item = ::readdir(directory)) {
        const QString name = QFile::decodeName(item->d_name);
        // Costs two more system calls per entry, which is why the search by name reads the names
        // alone.
        entries.push_back({name, attributesOf(folder, name)});
    }
    ::closedir(directory);
    return entries;
}

void shellOpen(const QString& path) { shellOpener()(resolve(path)); }

ShellOpener setShellOpener(ShellOpener opener) {
    // After the swap the parameter holds the previous opener, which is handed back so that the
    // caller can restore it.
    std::swap(shellOpener(), opener);
    return opener;
}

// Compared in 64 bits, because kCifs and kSmb2 have the top bit of 32 set and would turn negative
// in a signed 32-bit word.
bool isNetworkFileSystemType(std::int64_t type) {
    constexpr std::int64_t kNfs = 0x6969;
    constexpr std::int64_t kSmb = 0x517B;
    constexpr std::int64_t kCifs = 0xFF534D42;
    constexpr std::int64_t kSmb2 = 0xFE534D42;
    constexpr std::int64_t kFuse = 0x65735546;
    for (const std::int64_t network : {kNfs, kSmb, kCifs, kSmb2, kFuse})
        if (type == network) return true;
    return false;
}

bool onNetworkFileSystem(const QString& path) {
    struct statfs status {};
    // A file still to be created is judged by its folder. If that is missing too, statfs fails and
    // the answer is false.
    const QString existing = QFileInfo::exists(path) ? path : QFileInfo(path).absolutePath();
    if (::statfs(QFile::encodeName(existing).constData(), &status) != 0) return false;
    // The type is a signed word on some machines; the magic numbers are unsigned 32-bit.
    return isNetworkFileSystemType(std::int64_t(std::uint32_t(status.f_type)));
}

}  // namespace os
