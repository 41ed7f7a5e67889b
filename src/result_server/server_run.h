#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "result_server/published_tests.h"
#include "result_server/server_link.h"
#include "store/attempts.h"

namespace store::server {

// A run of a test published on the lab's results server. The server draws the questions and
// keeps the points: the run's texts come to a private folder of this computer as a test of
// one question per number whose answers carry no points, the runner shows them as it shows any
// test, and every choice goes to the server, which answers with the running total. The
// connection stays open for the next run of the program.
class ServerRun {
  public:
    // What the server graded: the score and the text of its band (none when no band fits).
    using Graded = RunGrade;

    // Starts the run and loads all its texts. Fails with platform::Error: "Сервер результатов
    // недоступен: <причина>" when the server cannot be reached, the server's reason when it
    // refuses (a test that is not published).
    ServerRun(const ServerAddress& address, const QString& test);
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;
    ~ServerRun();

    // Where the runner opens the run's questions and answers, and grading its band.
    QString folder() const { return folder_.path(); }
    // Records the choice for the next question of the run (none: the time ran out); the total
    // of the server's points so far.
    std::int64_t answer(std::optional<qint64> aid, std::int32_t sec);
    // How many questions have their choice recorded on the server.
    int answered() const { return answered_; }
    // Records the result with its answers, once; the folder's grade table then holds the band
    // the server chose as its only one.
    Graded finish(const QString& name);
    // The server went away before it graded the run: the choices of every question shown, in
    // their order, wait on this computer with the learner's name, and go to the server with
    // the run's functions when it is back (store::server::sendKept). Fails with EDatabaseError
    // when they cannot be kept.
    void keep(const QString& name, const std::vector<store::AttemptRow>& choices) const;

  private:
    void start(const ServerAddress& address);
    void loadTexts();
    void writeBand(const Graded& graded) const;

    QTemporaryDir folder_;
    QString test_;
    std::shared_ptr<ServerLink> link_;
    QByteArray id_;
    int answered_ = 0;
    std::optional<Graded> graded_;
};

}  // namespace store::server
