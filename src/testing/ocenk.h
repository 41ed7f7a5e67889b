#pragma once

#include <QString>
#include <cstdint>

#include "platform/form.h"

// The learner's name and score handed from the runner to grading.
extern QString UserName;
extern std::int32_t ResultBall;

void ocenkStart();

// The grading window.
class Trezult : public platform::Form {
    Q_OBJECT

  public:
    Trezult();
};

extern Trezult* rezult;
