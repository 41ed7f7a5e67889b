#include "testing/ocenk.h"

QString UserName;
std::int32_t ResultBall = 0;
Trezult* rezult = nullptr;

void ocenkStart() {
    UserName.clear();
    ResultBall = 0;
}

Trezult::Trezult() : Form(QStringLiteral("rezult"), QStringLiteral("Оцените результаты")) {
    placeAt(192, 114);
    resizeOuter(497, 421);
}
