#include "editor/Options.h"

#include "shell/main.h"

TOption* Option = nullptr;

TOption::TOption() : Form(QStringLiteral("Option"), QStringLiteral("Редактор теста")) {
    placeAt(192, 114);
    resize(390, 347);
}

void TOption::FormClose() { Form1->Show(); }
