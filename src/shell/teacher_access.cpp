#include "shell/teacher_access.h"

#include <QRandomGenerator>
#include <QStringList>
#include <array>

#include "platform/dialogs.h"
#include "platform_core/password_key.h"
#include "result_server/result_server.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
const QString kScheme = u"pbkdf2-sha256"_s;

QString& storedHash() {
    static QString hash;
    return hash;
}

QByteArray derivedKey(const QString& password, const QByteArray& salt, int iterations) {
    return platform::pbkdf2Sha256(password.toUtf8(), salt, iterations, kKeyBytes);
}

// Takes as long for a wrong first byte as for a wrong last one.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= (a.at(i) ^ b.at(i));
    return difference == 0;
}

}  // namespace

QString hashPassword(const QString& password) {
    std::array<quint32, kSaltBytes / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), kSaltBytes);
    return QStringList{kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derivedKey(password, salt, kIterations).toBase64())}
        .join(u'$');
}

bool passwordMatches(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool number = false;
    const int iterations = parts[1].toInt(&number);
    if (!number || iterations < kIterations) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
    return sameBytes(derivedKey(password, salt, iterations), key);
}

void setTeacherPasswordHash(const QString& stored) { storedHash() = stored; }

bool teacherAdmitted() {
    if (storedHash().isEmpty()) return true;
    platform::Dialogs& dialogs = platform::Dialogs::current();
    const std::optional<QString> typed = dialogs.password(u"Введите пароль учителя:"_s);
    if (!typed) return false;
    if (!passwordMatches(*typed, storedHash())) {
        dialogs.message(u"Неверный пароль"_s);
        return false;
    }
    store::server::setTeacherPassword(*typed);
    return true;
}

}  // namespace shell
