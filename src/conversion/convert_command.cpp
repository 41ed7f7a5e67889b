#include <QDir>
#include <QFileInfo>

#include "conversion/conversion.h"
#include "os/os.h"
#include "platform_core/error.h"
#include "store/layout.h"

namespace store::conversion {
namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kNoFolder = 2;

bool isTestFolder(const QString& folder) {
    return os::fileExists(os::join(folder, kQuestionTable));
}

// The test folders inside a folder that is not one itself, in name order.
QStringList testFoldersIn(const QString& folder) {
    QStringList tests;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (isTestFolder(dir.filePath(name))) tests << dir.filePath(name);
    return tests;
}

// One line for the folder; false when it failed.
bool convertOne(const QString& folder, QTextStream& out, QTextStream& err) {
    try {
        if (!isOldTestFolder(folder)) {
            out << folder << QStringLiteral(": уже в формате программы") << Qt::endl;
            return true;
        }
        convertTestFolder(folder);
        out << folder << QStringLiteral(": преобразован, исходные файлы в папке «")
            << kOldFilesFolder << QStringLiteral("»") << Qt::endl;
        return true;
    } catch (const platform::Error& error) {
        err << folder << QStringLiteral(": ") << error.text() << Qt::endl;
        return false;
    }
}

}  // namespace

int convertFolders(const QStringList& folders, QTextStream& out, QTextStream& err) {
    if (folders.isEmpty()) {
        err << QStringLiteral(
                   "Укажите папку теста или папку с тестами: ekzamenator --convert ПАПКА...")
            << Qt::endl;
        return kNoFolder;
    }
    bool failed = false;
    for (const QString& folder : folders) {
        const QStringList tests =
            isTestFolder(folder) ? QStringList{folder} : testFoldersIn(folder);
        if (tests.isEmpty()) {
            err << folder << QStringLiteral(": не папка теста и не содержит тестов") << Qt::endl;
            failed = true;
        }
        for (const QString& test : tests) failed = !convertOne(test, out, err) || failed;
    }
    return failed ? kSomeFailed : kAllConverted;
}

}  // namespace store::conversion
