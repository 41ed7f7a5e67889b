#pragma once

#include "platform/form.h"
#include "platform/form_slot.h"

namespace store {
class DBImage;
}

// The picture of the question on screen in the test runner; it follows the runner's current
// question and stays open until the user closes it.
class TFImage : public platform::Form {
    Q_OBJECT

  public:
    TFImage();

    store::DBImage* DBImage1;
};

extern platform::FormSlot<TFImage> FImage;
