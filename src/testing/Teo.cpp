#include "testing/Teo.h"

#include "shell/main.h"

TTest* Test = nullptr;

TTest::TTest() : Form(QStringLiteral("Test"), QStringLiteral("Теория")) {
    placeAt(190, 114);
    resizeOuter(516, 349);
}

void TTest::FormClose() { Form1->Show(); }
