#pragma once

#include <QString>
#include <array>

#include "platform/form.h"

// The index names of the results, in the order of the sort box's items.
extern const std::array<QString, 3> IndexNames;

// The results browser window.
class TRes : public platform::Form {
    Q_OBJECT

  public:
    TRes();

  protected:
    void FormHide() override;
};

extern TRes* Res;
