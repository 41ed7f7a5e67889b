#pragma once

#include <cstdint>
#include <random>

#include "platform/form.h"

// The score of the run.
extern std::int32_t TotalBall;

// The program's random generator, seeded once from the clock at start.
std::mt19937& RandomGenerator();
void tesStart();

// The test runner window.
class Ttester : public platform::Form {
    Q_OBJECT

  public:
    Ttester();
};

extern Ttester* tester;
