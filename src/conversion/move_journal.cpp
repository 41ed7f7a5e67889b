#include "conversion/move_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform_core/error.h"

namespace store::conversion {

MoveJournal::~MoveJournal() {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        if (step->from.isEmpty())
            QDir().rmdir(step->to);
        else
            QFile::rename(step->to, step->from);
    }
}

void MoveJournal::ensureFolder(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    if (!QDir().mkdir(path))
        throw platform::EInOutError(QStringLiteral("Не удаётся создать папку «%1»").arg(path));
    steps_.push_back({QString(), path});
}

void MoveJournal::move(const QString& from, const QString& to) {
    // A name taken already is refused here, since a rename would silently replace its file.
    if (QFileInfo::exists(to) || !QFile::rename(from, to))
        throw platform::EInOutError(
            QStringLiteral("Не удаётся переместить файл «%1» в «%2»").arg(from, to));
    steps_.push_back({from, to});
}

}  // namespace store::conversion
