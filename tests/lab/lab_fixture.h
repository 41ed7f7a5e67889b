#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "result_server/libpq.h"
#include "result_server/result_server.h"
#include "result_server/server_link.h"
#include "result_server/server_setup.h"
#include "test_cluster.h"

// A cluster set up by the program's own set-up, with a learner's and a teacher's login, and a
// user data folder of its own, so that results kept on "this computer" start from none.
class LabServer {
  public:
    // The delivery of results graded on a PC inserts them itself, as the previous version's
    // learner role could: the tests of that delivery give the PC's login these rights of its own.
    enum class PcRights { Functions, PreviousInserts };

    explicit LabServer(PcRights rights = PcRights::Functions) {
        store::server::initServer(address(testsupport::TestCluster::administrator()));
        admin().runScript(
            "CREATE ROLE pc LOGIN IN ROLE ekzamenator_learner;"
            "CREATE ROLE teacher LOGIN IN ROLE ekzamenator_teacher;"
            "CREATE ROLE password_users NOLOGIN;"
            "CREATE ROLE guarded LOGIN PASSWORD 'учитель' IN ROLE ekzamenator_teacher, "
            "password_users;");
        if (rights == PcRights::PreviousInserts)
            admin().runScript(
                "GRANT INSERT (uid, test, host, \"Name\", \"DT\", \"Ball\", pc_time) ON "
                "ekzamenator.results TO pc; GRANT INSERT ON ekzamenator.attempts TO pc;");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_.path()));
    }
    store::server::ServerAddress address(const QString& user) const {
        return {cluster_.connection(user), QString(), QString()};
    }
    store::server::ServerAddress learner() const { return address(QStringLiteral("pc")); }
    store::server::ServerLink admin() const {
        return store::server::ServerLink(address(testsupport::TestCluster::administrator()));
    }
    // Results stored on the server, whatever the test.
    int stored() const {
        store::server::ServerLink link = admin();
        return count(link, "SELECT count(*) FROM ekzamenator.results");
    }
    static int count(store::server::ServerLink& link, const QByteArray& sql) {
        PGresult* result = link.exec(sql);
        const int value = QByteArray(store::server::libpq().getvalue(result, 0, 0)).toInt();
        store::server::libpq().clear(result);
        return value;
    }
    void clear() const { admin().run("TRUNCATE ekzamenator.results CASCADE"); }
    // Grading delivers as the learner, the results window reads as the teacher.
    void use() const { store::server::useResultServer(learner(), QStringLiteral("teacher")); }
    testsupport::TestCluster& cluster() { return cluster_; }

  private:
    testsupport::TestCluster cluster_;
    QTemporaryDir dataHome_;
};
