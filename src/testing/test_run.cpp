/*
 * Keeps a run's rows and total: showing a question adds a row and starts its clock, and the first
 * answer fills that row and closes it.
 */
#include "testing/test_run.h"

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kMillisecondsPerSecond = 1000;

}  // namespace

std::int32_t within32Bits(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

void TestRun::questionShown(std::int32_t number, qint64 qid) {
    store::AttemptRow shown;
    shown.number = number;
    shown.qid = qid;
    Shown.push_back(shown);
    clock_.start();
    timedOutAt_.reset();
    answered_ = false;
}

void TestRun::timedOut() {
    if (questionOpen() && !timedOutAt_) timedOutAt_ = clock_.elapsed();
}

void TestRun::answered(std::optional<qint64> aid, std::int32_t ball) {
    TotalBall += ball;
    // The closing call after an answered last question stops here, so its row keeps the choice.
    if (!questionOpen()) return;
    store::AttemptRow& row = Shown.back();
    row.aid = aid;
    row.ball = ball;
    // Whole seconds, rounded down: 4999 ms counts as 4.
    row.sec = within32Bits(timedOutAt_.value_or(clock_.elapsed()) / kMillisecondsPerSecond);
    answered_ = true;
}

void TestRun::scored(std::int64_t total) {
    // A new total of 7 after 5 gives this answer 2 points.
    if (!Shown.empty()) Shown.back().ball = within32Bits(total - TotalBall);
    TotalBall = total;
}

std::int32_t TestRun::Score() const { return within32Bits(TotalBall); }
