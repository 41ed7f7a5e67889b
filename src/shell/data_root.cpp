/*
 * Turns a DataRootChoice into the process's current directory. enterDataRoot settles the path
 * through chosenFolder, rejects a path that is not a folder, lets makeReady create or fill an
 * empty one, and only then changes directory. Filling goes through a staging folder: copyTree
 * builds the whole copy there and moveEntries renames it into place. Failures travel as
 * EInOutError thrown by cannot; only a problem with the start settings is caught here, shown, and
 * replaced by the default folder.
 */
#include "shell/data_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <vector>

#include "os/os.h"
#include "platform/dialogs.h"
#include "platform_core/error.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

const QString kStartSettings = u"ekzamenator/ekzamenator.ini"_s;
const QString kDataRootKey = u"start/data_root"_s;
const QString kUsersFolder = u"Экзаменатор"_s;

// The copies belong to the user, whatever the installed files' owner and modes were.
constexpr QFile::Permissions kFileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

[[noreturn]] void cannot(const QString& what) { throw platform::EInOutError(what); }

QString startSettingsProblem(const QString& path, const QString& reason) {
    return u"Файл настроек «%1» не используется: %2."_s.arg(path, reason);
}

// "~/" at the start is the home folder; a relative folder lies in the home folder too, since
// a menu start has no current directory of the user's choosing.
QString fromHome(const QString& folder) {
    if (folder == u"~"_s) return QDir::homePath();
    if (folder.startsWith(u"~/"_s)) return QDir::home().filePath(folder.mid(2));
    // QDir::filePath returns an absolute path unchanged, so "/srv/tests" stays as it is while
    // "tests" becomes a folder under home.
    return QDir::home().filePath(folder);
}

void copyFile(const QString& from, const QString& to) {
    // QFile::copy gives the copy the source's permissions, so a read-only installed file would
    // stay read-only for the user without the second call.
    if (!QFile::copy(from, to) || !QFile::setPermissions(to, kFileMode))
        cannot(u"Не удаётся скопировать файл «%1» в «%2»"_s.arg(from, to));
}

void copyTree(const QString& from, const QString& to) {
    const QDir target(to);
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        // Keeps the place within the tree: with from "/demo" and entry "/demo/a/b.txt", the copy
        // is "a/b.txt" under the target. The iterator yields folder "a" before its contents, so
        // the folder exists when the file is copied.
        const QString copy = target.filePath(QDir(from).relativeFilePath(entry.filePath()));
        if (entry.isDir()) {
            if (!QDir().mkpath(copy)) cannot(u"Не удаётся создать папку «%1»"_s.arg(copy));
        } else {
            copyFile(entry.filePath(), copy);
        }
    }
}

void removeEntry(const QString& path) {
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Each entry of the staging folder goes into the folder by a rename, which cannot leave half
// a file; when one rename fails the entries moved before it are taken out again.
void moveEntries(const QString& staging, const QString& folder) {
    // Holds target paths, because a rollback deletes the moved entries and does not return them to
    // staging.
    std::vector<QString> moved;
    const QDir into(folder);
    for (const QString& name :
         QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = into.filePath(name);
        if (!QDir().rename(QDir(staging).filePath(name), target)) {
            for (const QString& each : moved) removeEntry(each);
            cannot(u"Не удаётся поместить «%1» в папку «%2»"_s.arg(name, folder));
        }
        moved.push_back(target);
    }
}

QString setUpQuestion(const QString& folder) {
    return u"Папка данных «%1» пуста.\nПоместить в неё демонстрационный тест, картинку меню и "
           u"страницы справки?"_s.arg(QDir::toNativeSeparators(folder));
}

QString chosenFolder(const DataRootChoice& choice) {
    // Resolved against the current directory, so this must run before enterDataRoot changes it.
    if (choice.kind == DataRootChoice::Kind::Named) return QDir(choice.folder).absolutePath();
    try {
        return usersDataRoot();
    } catch (const platform::Error& error) {
        platform::Dialogs::current().error(error.text());
        return QDir::home().filePath(kUsersFolder);
    }
}

void makeReady(const QString& folder) {
    // A folder with anything in it is used untouched. With no demo the question is not asked, and
    // then, as after a refusal, the folder is just created; mkpath also succeeds when it already
    // exists.
    if (!isEmptyFolder(folder)) return;
    const QString demo = demoDataRoot();
    if (!demo.isEmpty() && platform::Dialogs::current().confirm(setUpQuestion(folder)))
        setUpFromDemo(demo, folder);
    else if (!QDir().mkpath(folder))
        cannot(u"Не удаётся создать папку данных «%1»"_s.arg(folder));
}

}  // namespace

QString startSettingsPath() {
    // The first match wins, so a user's file hides the computer's one entirely; the two are not
    // merged.
    return QStandardPaths::locate(QStandardPaths::GenericConfigLocation, kStartSettings);
}

QString usersDataRoot() {
    const QString path = startSettingsPath();
    if (path.isEmpty()) return QDir::home().filePath(kUsersFolder);
    const QSettings settings(path, QSettings::IniFormat);
    // Checked before the keys are read: a file that failed to load could otherwise pass for one
    // without keys and silently give the default folder.
    if (settings.status() != QSettings::NoError)
        cannot(startSettingsProblem(path, u"его нельзя прочитать"_s));
    // One unknown key rejects the whole file, so a misspelt "start/dataroot" is reported and not
    // ignored.
    for (const QString& key : settings.allKeys())
        if (key != kDataRootKey)
            cannot(startSettingsProblem(path, u"неизвестный параметр «%1»"_s.arg(key)));
    const QString folder = settings.value(kDataRootKey).toString().trimmed();
    return folder.isEmpty() ? QDir::home().filePath(kUsersFolder) : fromHome(folder);
}

QString demoDataRoot() {
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& place :
         {QStringLiteral(EKZ_DEMO_INSTALLED), QStringLiteral(EKZ_DEMO_BUILT)}) {
        const QString demo = QDir::cleanPath(program.filePath(place));
        if (QFileInfo(demo).isDir()) return demo;
    }
    return QString();
}

bool isEmptyFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists()) return true;
    // An existing plain file is not an empty folder. Hidden and system entries count too, so a
    // lone dot file is enough to keep the demo out.
    return info.isDir() && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                QDir::Hidden | QDir::System);
}

void setUpFromDemo(const QString& demo, const QString& folder) {
    if (!QDir().mkpath(folder)) cannot(u"Не удаётся создать папку данных «%1»"_s.arg(folder));
    // Staging lies inside the destination so that the renames stay on one file system. Its
    // destructor deletes it with whatever it still holds, also when copyTree or moveEntries
    // throws.
    QTemporaryDir staging(QDir(folder).filePath(u".demo-XXXXXX"_s));
    if (!staging.isValid()) cannot(u"Не удаётся записать в папку данных «%1»"_s.arg(folder));
    copyTree(demo, staging.path());
    moveEntries(staging.path(), folder);
}

void enterDataRoot(const DataRootChoice& choice) {
    if (choice.kind == DataRootChoice::Kind::Current) return;
    const QString folder = chosenFolder(choice);
    // This must precede makeReady, which returns without complaint for a plain file because
    // isEmptyFolder is false for it.
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        cannot(u"«%1» не является папкой: программа не может хранить в нём тесты"_s.arg(folder));
    makeReady(folder);
    os::setCurrentDirectory(folder);
}

}  // namespace shell
