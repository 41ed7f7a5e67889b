#pragma once

#include "platform/form.h"

// The picture of the current question.
class TFImage : public platform::Form {
    Q_OBJECT

  public:
    TFImage();
};

extern TFImage* FImage;
