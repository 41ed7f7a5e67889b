#include "results/resz.h"

#include "shell/main.h"

const std::array<QString, 3> IndexNames = {QStringLiteral("Nam"), QStringLiteral("DTA"),
                                           QStringLiteral("Bal")};
TRes* Res = nullptr;

TRes::TRes() : Form(QStringLiteral("Res"), QStringLiteral("Все результаты")) {
    placeAt(207, 114);
    resize(535, 404);
}

void TRes::FormHide() { Form1->Show(); }
