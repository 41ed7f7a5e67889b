/*
 * Runs a private PostgreSQL server in a temporary folder by calling initdb and pg_ctl as child
 * processes. The constructor prepares the folder, creates the data, replaces the login rules and
 * starts the server, and each step relies on the one before. After that kill() and start() can
 * alternate on the same data, with running_ telling the destructor whether a server must still be
 * stopped. A command that fails ends the test program.
 */
#include "test_cluster.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace testsupport {
namespace {

constexpr int kNobody = 65534;
constexpr int kTimeoutMs = 60000;

// abort() runs no destructors, so the temporary folder is not removed on this path.
[[noreturn]] void giveUp(const QString& why) {
    std::fprintf(stderr, "test cluster: %s\n", why.toLocal8Bit().constData());
    std::abort();
}

// The newest installed server's programs.
QString serverPrograms() {
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                               .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compares as numbers, since by name "16" would come before "9". A name that is no whole
    // number, such as "9.6", counts as 0 and is tried last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto version = versions.crbegin(); version != versions.crend(); ++version) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*version);
        // A version folder without initdb is passed over for the next older one.
        if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
    }
    giveUp(QStringLiteral("no PostgreSQL server is installed (scripts/install-deps)"));
}

// The server refuses to run as root: root hands its programs to an ordinary user.
void runAsServerUser(const QString& program, const QStringList& arguments) {
    QProcess process;
    if (::geteuid() == 0) {
        process.setProgram(QStringLiteral("setpriv"));
        process.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                                         QStringLiteral("--regid=%1").arg(kNobody),
                                         QStringLiteral("--clear-groups"), program} +
                             arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    // Error output joins the normal output, so the failure message below shows both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0)
        giveUp(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()));
}

}  // namespace

TestCluster::TestCluster()
    : folder_(QDir::tempPath() + QStringLiteral("/ekz-pg-XXXXXX")), bin_(serverPrograms()) {
    if (!folder_.isValid()) giveUp(QStringLiteral("no temporary folder"));
    // The folder belongs to root and is closed to others, so without this initdb could not create
    // its data there as the other user.
    if (::geteuid() == 0 &&
        ::chown(QFile::encodeName(folder_.path()).constData(), kNobody, kNobody) != 0)
        giveUp(QStringLiteral("cannot hand the folder to the server's user"));
    runAsServerUser(
        bin_ + QStringLiteral("/initdb"),
        {QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")), QStringLiteral("-U"),
         administrator(), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
         QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("--no-sync")});
    // Must come after initdb, which creates the data folder and its own rules file, and before the
    // start, when the server reads the rules.
    writeLoginRules();
    start();
}

void TestCluster::writeLoginRules() const {
    QFile rules(folder_.filePath(QStringLiteral("data/pg_hba.conf")));
    // The first matching line decides, so the order matters: members of password_users must give a
    // password, other users get in without one. Truncating the file keeps the owner that initdb
    // gave it.
    const bool written = rules.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         rules.write(
                             "local all +password_users scram-sha-256\n"
                             "local all all trust\n") > 0;
    if (!written) giveUp(QStringLiteral("cannot write the cluster's login rules"));
}

TestCluster::~TestCluster() {
    if (running_) kill();
}

QString TestCluster::connection(const QString& user, const QString& database) const {
    // A host that starts with a slash is taken by libpq as the folder of the server's Unix socket.
    return QStringLiteral("host=%1 dbname=%2 user=%3").arg(folder_.path(), database, user);
}

// With -w the call returns only once the server has started or stopped, so callers can go on at
// once.
void TestCluster::pgCtl(const QStringList& arguments) const {
    runAsServerUser(bin_ + QStringLiteral("/pg_ctl"),
                    QStringList{QStringLiteral("-D"), folder_.filePath(QStringLiteral("data")),
                                QStringLiteral("-w"), QStringLiteral("-s")} +
                        arguments);
}

void TestCluster::start() {
    // The disk need not be flushed: a killed server leaves its writes with the system.
    pgCtl({QStringLiteral("-l"), folder_.filePath(QStringLiteral("server.log")),
           QStringLiteral("-o"),
           QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -c fsync=off "
                          "-c max_connections=120")
               .arg(folder_.path()),
           QStringLiteral("start")});
    running_ = true;
}

// Immediate mode skips the orderly shutdown, so the next start() goes through crash recovery on
// the same data.
void TestCluster::kill() {
    pgCtl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    running_ = false;
}

// Stopped processes keep their connections open but answer nothing. Call resume() before kill() or
// destruction, because a stopped process acts on the request to quit only once it continues.
void TestCluster::pause() { signalAll(SIGSTOP); }

void TestCluster::resume() { signalAll(SIGCONT); }

// The server's main process (the first line of its pid file) and its children.
void TestCluster::signalAll(int signal) const {
    QFile pidFile(folder_.filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly)) giveUp(QStringLiteral("the server is not running"));
    const QByteArray main = pidFile.readLine().trimmed();
    std::vector<pid_t> processes{pid_t(main.toInt())};
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Passes over folders that are no process, and processes that ended after the listing.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (name) state ppid ...: the name may hold spaces, the last ")" ends it.
        const QByteArray line = stat.readAll();
        // Skipping ") " puts the state first and the parent second: "123 (postgres) S 45 ..."
        // gives "S" and "45".
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == main) processes.push_back(pid_t(entry.toInt()));
    }
    for (pid_t process : processes) ::kill(process, signal);
}

}  // namespace testsupport
