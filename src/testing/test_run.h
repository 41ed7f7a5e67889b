#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "store/attempts.h"

namespace store::server {
class ServerRun;
}

// One run of a test, from its first question to its record: owned by the runner, which writes
// it, and handed to grading, which records it.
class TestRun {
  public:
    // The test of the run, fixed when it starts: choosing another test in the other windows
    // meanwhile does not move the run, which is graded and recorded in its own test.
    QString TestName;
    // The question number shown, and the largest question number of the test.
    std::int32_t QuestionNo = 0;
    std::int32_t MaxNumber = 0;
    // Seconds left for the current question; 0: no limit.
    std::int32_t SecLeft = 0;
    // The score, summed in 64 bits so that no answers can make it wrap.
    std::int64_t TotalBall = 0;
    // The questions shown, in their order, each with the answer chosen, its points and seconds.
    std::vector<store::AttemptRow> Shown;
    // The learner's name and the score handed to grading, once the run is finished.
    QString UserName;
    std::int32_t ResultBall = 0;
    // The run on the lab's results server, which draws its questions and keeps its points;
    // none when the test runs from its folder.
    std::shared_ptr<store::server::ServerRun> Server;

    // The question drawn for a number is on screen from now on.
    void questionShown(std::int32_t number, qint64 qid);
    // The time ran out: the seconds of the question on screen end here, not when the learner
    // has read the box that says so.
    void timedOut();
    // The answer chosen for the question on screen (none: the time ran out, or the run ended on
    // it) with its points.
    void answered(std::optional<qint64> aid, std::int32_t ball);
    // The server's total after the answer just recorded: the answer's points are the rest.
    void scored(std::int64_t total);
    // The score as the learner sees it and as it is recorded: the run's sum, kept within the 32
    // bits of a stored score.
    std::int32_t Score() const;

  private:
    bool questionOpen() const { return !Shown.empty() && !answered_; }

    QElapsedTimer clock_;
    std::optional<qint64> timedOutAt_;
    bool answered_ = true;
};

// A value kept within 32 bits, as a stored number holds it.
std::int32_t within32Bits(std::int64_t value);
