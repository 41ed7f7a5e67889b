#include "testing/ima.h"

TFImage* FImage = nullptr;

TFImage::TFImage() : Form(QStringLiteral("FImage"), QStringLiteral("Картинка к вопросу")) {
    placeAt(192, 114);
    resizeOuter(544, 375);
}
