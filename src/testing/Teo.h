#pragma once

#include "platform/form.h"

// The theory viewer window.
class TTest : public platform::Form {
    Q_OBJECT

  public:
    TTest();

  protected:
    void FormClose() override;
};

extern TTest* Test;
