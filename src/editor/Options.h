#pragma once

#include "platform/form.h"

// The test editor window.
class TOption : public platform::Form {
    Q_OBJECT

  public:
    TOption();

  protected:
    void FormClose() override;
};

extern TOption* Option;
