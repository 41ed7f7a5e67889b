#include "test_main.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/application.h"

namespace testsupport {
namespace {

constexpr uid_t kNobody = 65534;

// Every folder from the root down to the path lets others pass.
bool othersCanReach(const QString& path) {
    for (QString folder = QFileInfo(path).absoluteFilePath(); !folder.isEmpty();) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0) return false;
        if (S_ISDIR(status.st_mode) && !(status.st_mode & S_IXOTH)) return false;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) break;
        folder = parent;
    }
    return true;
}

// The test program and its fixtures must stay reachable once the rights are dropped.
bool ordinaryUserCanRun() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return othersCanReach(program) && othersCanReach(fixtureFile(QString()));
}

void dropRootRights() {
    if (::geteuid() != 0 || !ordinaryUserCanRun()) return;
    const gid_t group = kNobody;
    if (::setgroups(1, &group) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        std::abort();
}

QtMessageHandler standardMessages = nullptr;

// The offscreen platform cannot raise windows and says so at every Show.
void dropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QStringLiteral("This plugin does not support raise()")) return;
    standardMessages(type, context, text);
}

}  // namespace

bool permissionsApply() { return ::geteuid() != 0; }

QString fixtureFile(const QString& relativePath) {
    return QStringLiteral(EKZ_FIXTURES_FOLDER "/") + relativePath;
}

void prepareProcess() {
    standardMessages = qInstallMessageHandler(dropRaiseWarnings);
    dropRootRights();
    ::qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::chooseEventLoop();  // the program's own
    // The sandbox of the page engine cannot start inside the test machines' containers.
    ::qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ekz-test-XXXXXX"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::qputenv("HOME", QFile::encodeName(home.path()));
    ::qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
}

}  // namespace testsupport
