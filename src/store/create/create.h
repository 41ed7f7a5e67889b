#pragma once

#include "platform/form.h"

// The test creation window.
class TCreator : public platform::Form {
    Q_OBJECT

  public:
    TCreator();

  protected:
    void FormClose() override;
};

extern TCreator* Creator;
