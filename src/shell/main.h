#pragma once

#include "platform/form.h"

// The main menu: the program's main window.
class TForm1 : public platform::Form {
    Q_OBJECT

  public:
    TForm1();
};

extern TForm1* Form1;

void mainStart();
