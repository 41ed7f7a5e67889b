#include "test_main.h"

#include <grp.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

namespace testsupport {
namespace {

constexpr uid_t kNobody = 65534;

void dropRootRights() {
    if (::geteuid() != 0) return;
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

void prepareProcess() {
    standardMessages = qInstallMessageHandler(dropRaiseWarnings);
    dropRootRights();
    ::qputenv("QT_QPA_PLATFORM", "offscreen");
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
