#include <QTest>

#include "platform_core/password_key.h"
#include "test_main.h"

// The teacher's password is kept as a PBKDF2-HMAC-SHA-256 key; keys stored by earlier builds
// must still match, so the derivation must be the standard one to the bit.
class PasswordKeyTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void derivesTheStandardKey_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key");
        // RFC 7914, section 11: two blocks of the hash.
        QTest::newRow("one iteration") << QByteArray("passwd") << QByteArray("salt") << 1
                                       << QByteArray::fromHex(
                                              "55ac046e56e3089fec1691c22544b605f94185216dde0465"
                                              "e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef31"
                                              "7c71b845b1e30bd509112041d3a19783");
        QTest::newRow("80000 iterations") << QByteArray("Password") << QByteArray("NaCl") << 80000
                                          << QByteArray::fromHex(
                                                 "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c04"
                                                 "14aeff08876b34ab56a1d425a1225833549adb841b51c9"
                                                 "b3176a272bdebba1d078478f62b397f33c8d");
        // As the program stores a teacher's password: a Cyrillic password, a 16-byte salt,
        // 100000 iterations and a key cut from a whole block.
        QByteArray salt;
        for (char byte = 0; byte < 16; ++byte) salt += byte;
        QTest::newRow("stored form") << QStringLiteral("пароль").toUtf8() << salt << 100000
                                     << QByteArray::fromHex("eea5f2d962696743e5b3948613d0414c");
    }
    void derivesTheStandardKey() {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        QCOMPARE(platform::pbkdf2Sha256(password, salt, iterations, int(key.size())).toHex(),
                 key.toHex());
    }
};

EKZ_TEST_MAIN(PasswordKeyTest)

#include "test_password_key.moc"
