// One lab computer running a burst of published tests through the runner's client:
// run_burst CONNECTION TEST PREFIX COUNT, each run answering every question with its first
// answer under the name PREFIX<n>. As the runner does, a run whose server goes away keeps its
// choices on this computer, a graded run sends those kept before, and a run that cannot start
// is started again once the server is back. Prints how many runs it still keeps at the end and
// how many it kept on the way; with COUNT 0 it only sends them (as the program does at its
// start).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform_core/error.h"
#include "result_server/result_delivery.h"
#include "result_server/server_run.h"
#include "store/sqlite_file.h"

namespace {

using store::server::ServerAddress;
using store::server::ServerRun;

constexpr int kPatienceMs = 120000;
constexpr int kSeconds = 2;

std::unique_ptr<ServerRun> startWhenTheServerIsUp(const ServerAddress& server,
                                                  const QString& test) {
    const QDeadlineTimer patience(kPatienceMs);
    for (;;) {
        try {
            return std::make_unique<ServerRun>(server, test);
        } catch (const platform::EDatabaseError&) {
            if (patience.hasExpired()) throw;
            QThread::msleep(50);
        }
    }
}

// The run's questions in their order, each with its first answer chosen, read from the run's
// folder as the runner reads them.
std::vector<store::AttemptRow> choices(const QString& folder) {
    using Mode = store::sqlite::Connection::Mode;
    store::sqlite::Connection questions(folder + QStringLiteral("/Question.db"), Mode::Existing);
    store::sqlite::Connection answers(folder + QStringLiteral("/Answer.db"), Mode::Existing);
    std::vector<store::AttemptRow> rows;
    auto asked =
        questions.query(QStringLiteral("SELECT Number, Qid FROM Question ORDER BY Number"));
    while (asked.next()) {
        auto first = answers.query(QStringLiteral("SELECT min(Aid) FROM Answer WHERE Qid = ?"));
        first.bind(1, asked.integer(1));
        first.next();
        rows.push_back({qint32(asked.integer(0)), asked.integer(1), first.integer(0), 0, kSeconds});
    }
    return rows;
}

// Whether the run's choices had to be kept.
bool runOnce(const ServerAddress& server, const QString& test, const QString& name) {
    const std::unique_ptr<ServerRun> run = startWhenTheServerIsUp(server, test);
    const std::vector<store::AttemptRow> shown = choices(run->folder());
    bool lost = false;
    for (const store::AttemptRow& choice : shown) {
        try {
            run->answer(choice.aid, choice.sec);
        } catch (const platform::EDatabaseError&) {
            lost = true;
            break;
        }
    }
    if (!lost) {
        try {
            run->finish(name);
            store::server::sendKept(server);
            return false;
        } catch (const store::server::EServerRefusal&) {
            throw;
        } catch (const platform::EDatabaseError&) {
        }
    }
    run->keep(name, shown);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) return 2;
    const ServerAddress server{arguments[1], QString(), QString()};
    const int count = arguments[4].toInt();
    try {
        if (count == 0) store::server::sendKept(server);
        int kept = 0;
        for (int i = 0; i < count; ++i)
            kept += runOnce(server, arguments[2], arguments[3] + QString::number(i)) ? 1 : 0;
        std::printf("%d %d\n", store::server::keptRunCount(), kept);
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", error.text().toUtf8().constData());
        return 1;
    }
    return 0;
}
