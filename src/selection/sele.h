#pragma once

#include <QString>
#include <cstdint>

#include "platform/form.h"

// The mode chosen on the main menu: 1 testing, 2 editing, 3 results; 0 until the first choice.
extern std::uint8_t MenuMode;
// The name of the chosen test folder under the data root.
extern QString TestName;

void seleStart();

// The test selection window.
class Tpromt : public platform::Form {
    Q_OBJECT

  public:
    Tpromt();

  protected:
    void FormClose() override;
};

extern Tpromt* promt;
