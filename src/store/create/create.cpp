#include "store/create/create.h"

#include "shell/main.h"

TCreator* Creator = nullptr;

TCreator::TCreator() : Form(QStringLiteral("Creator"), QStringLiteral("Создание теста")) {
    placeAt(192, 114);
    resizeOuter(468, 357);
}

void TCreator::FormClose() { Form1->Show(); }
