#include "testing/tes.h"

#include <QTime>

std::int32_t TotalBall = 0;
Ttester* tester = nullptr;

std::mt19937& RandomGenerator() {
    static std::mt19937 generator;
    return generator;
}

void tesStart() {
    TotalBall = 0;
    RandomGenerator().seed(
        static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()));
}

Ttester::Ttester() : Form(QStringLiteral("tester"), QStringLiteral("Пройдите тестирование")) {
    placeAt(261, 103);
    resize(429, 386);
}
