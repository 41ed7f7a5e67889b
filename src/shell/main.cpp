#include "shell/main.h"

TForm1* Form1 = nullptr;

void mainStart() {}

TForm1::TForm1() : Form(QStringLiteral("Form1"), QStringLiteral("Загрузка...")) {
    setWindowFlag(Qt::FramelessWindowHint);
    placeAt(229, 132);
    resize(320, 265);
}
