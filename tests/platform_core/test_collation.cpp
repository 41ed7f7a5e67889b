#include <QCollator>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <random>

#include "platform_core/collation.h"
#include "test_main.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// The order a Russian reader expects, as the system's collation library gives it.
int byRussianCollator(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator made(QLocale(QLocale::Russian, QLocale::Russia));
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return sign(collator.compare(a, b));
}

// Names made of the characters that the quick comparison weighs itself, with a few that only
// the collator knows (a hyphen, a dot, a Latin letter with a mark, a character outside the
// Basic Multilingual Plane).
QString randomName(std::mt19937& random) {
    static const QString alphabet = QStringLiteral(
        " 0123456789абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
        "abcxyzABCXYZ-.éÉ\U0001F600");
    QString name;
    const int length = int(random() % 6);
    for (int i = 0; i < length; ++i) {
        const qsizetype at = qsizetype(random() % alphabet.size());
        if (alphabet[at].isLowSurrogate()) continue;
        name += alphabet[at];
        if (alphabet[at].isHighSurrogate()) name += alphabet[at + 1];
    }
    return name;
}

}  // namespace

class CollationTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void namesInRussianAlphabeticalOrder() {
        QStringList names = {"Ёжиков", "Абрамов", "Борисов", "Ежов",   "Яковлев", "анна",
                             "ёлкин",  "Анна",    "Zorro",   "Йогурт", "Иванов"};
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return platform::compareNames(a, b) < 0;
        });
        QCOMPARE(names, (QStringList{"Абрамов", "анна", "Анна", "Борисов", "Ёжиков", "Ежов",
                                     "ёлкин", "Иванов", "Йогурт", "Яковлев", "Zorro"}));
    }

    // The quick comparison by letters must never disagree with the collator, in UTF-16 and in
    // the engine's UTF-8 alike.
    void quickComparisonAgreesWithTheCollator() {
        std::mt19937 random(16);
        for (int round = 0; round < 200000; ++round) {
            const QString a = randomName(random);
            const QString b = random() % 4 == 0 ? a.toUpper() : randomName(random);
            const int expected = byRussianCollator(a, b);
            if (sign(platform::compareNames(a, b)) != expected ||
                sign(platform::compareNames(QByteArrayView(a.toUtf8()),
                                            QByteArrayView(b.toUtf8()))) != expected)
                QFAIL(qPrintable(QStringLiteral("«%1» and «%2»").arg(a, b)));
        }
    }
};

EKZ_TEST_MAIN(CollationTest)

#include "test_collation.moc"
