#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A PostgreSQL cluster of the test's own: made with initdb in a temporary folder, listening
// on a Unix socket in that folder only (no TCP port), and stopped when it goes. Its servers
// run as an ordinary user, also when the test keeps root's rights. Members of the role
// password_users (which the test makes) log in with their password; every other user is
// trusted.
class TestCluster {
  public:
    // Aborts the test program with the reason when the cluster cannot be made.
    TestCluster();
    ~TestCluster();
    TestCluster(const TestCluster&) = delete;
    TestCluster& operator=(const TestCluster&) = delete;

    static QString administrator() { return QStringLiteral("ekzadmin"); }
    // A connection string to the cluster's database as this user.
    QString connection(const QString& user = administrator(),
                       const QString& database = QStringLiteral("postgres")) const;

    void start();
    // Stops the server at once, as a crash or a pulled cable would: its connections break.
    void kill();
    // Stops every process of the server (SIGSTOP) without closing a connection, as a machine
    // that stopped answering would; resume() lets them go on.
    void pause();
    void resume();

  private:
    void pgCtl(const QStringList& arguments) const;
    void writeLoginRules() const;
    void signalAll(int signal) const;
    QTemporaryDir folder_;
    QString bin_;
    bool running_ = false;
};

}  // namespace testsupport
