#include "selection/sele.h"

#include "shell/main.h"

std::uint8_t MenuMode = 0;
QString TestName;
Tpromt* promt = nullptr;

void seleStart() {
    MenuMode = 0;
    TestName.clear();
}

Tpromt::Tpromt() : Form(QStringLiteral("promt"), QStringLiteral("Тест")) {
    placeAt(195, 128);
    resize(507, 372);
}

void Tpromt::FormClose() { Form1->Show(); }
