#include "shell/teacher_access.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "platform/dialogs.h"
#include "platform_core/error.h"
#include "platform_core/password_key.h"
#include "result_server/result_server.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// 64 MiB and about a fifth of a second for each guess, on any computer that tries.
constexpr platform::ScryptCost kCost{1U << 16, 8, 1};
// A stored form may ask for more, up to what a lab PC can spare.
constexpr quint64 kMostCpuCost = 1U << 20;
const QString kScheme = u"scrypt"_s;
const QString kOldScheme = u"pbkdf2-sha256"_s;
constexpr int kOldIterations = 100000;

QString& storedHash() {
    static QString hash;
    return hash;
}

// Takes as long for a wrong first byte as for a wrong last one.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= (a.at(i) ^ b.at(i));
    return difference == 0;
}

QByteArray randomSalt() {
    std::array<quint32, kSaltBytes / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), kSaltBytes);
}

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// The key of a password in the stored form's parts after the scheme, or nothing when they are
// not a form this program wrote.
std::optional<QByteArray> scryptKeyOf(QByteArray password, const QStringList& parts) {
    const auto wipe = qScopeGuard([&password] { platform::wipeSecret(password); });
    bool numbers[3] = {};
    const platform::ScryptCost cost{parts[0].toULongLong(&numbers[0]),
                                    parts[1].toULongLong(&numbers[1]),
                                    parts[2].toULongLong(&numbers[2])};
    if (!numbers[0] || !numbers[1] || !numbers[2] || cost.cpuCost < kCost.cpuCost ||
        cost.cpuCost > kMostCpuCost || cost.blockSize != kCost.blockSize ||
        cost.parallelism != kCost.parallelism)
        return std::nullopt;
    return platform::scryptKey(password, QByteArray::fromBase64(parts[3].toLatin1()), cost,
                               kKeyBytes);
}

std::optional<QByteArray> pbkdf2KeyOf(QByteArray password, const QStringList& parts) {
    const auto wipe = qScopeGuard([&password] { platform::wipeSecret(password); });
    bool number = false;
    const int iterations = parts[0].toInt(&number);
    if (!number || iterations < kOldIterations) return std::nullopt;
    return platform::pbkdf2Sha256(password, QByteArray::fromBase64(parts[1].toLatin1()), iterations,
                                  kKeyBytes);
}

// Whether the typed password opens the teacher windows; fails with the reason when the server
// that checks it cannot say.
bool rightPassword(const QString& typed) {
    if (!store::server::teacherChecksOnServer()) return passwordMatches(typed, storedHash());
    return store::server::teacherPasswordAccepted(typed);
}

}  // namespace

QString hashPassword(const QString& password) {
    QByteArray bytes = password.toUtf8();
    const auto wipe = qScopeGuard([&bytes] { platform::wipeSecret(bytes); });
    const QByteArray salt = randomSalt();
    const std::optional<QByteArray> key = platform::scryptKey(bytes, salt, kCost, kKeyBytes);
    if (!key) throw platform::Error(u"Не хватает памяти, чтобы сохранить пароль учителя"_s);
    return QStringList{kScheme,
                       QString::number(kCost.cpuCost),
                       QString::number(kCost.blockSize),
                       QString::number(kCost.parallelism),
                       base64(salt),
                       base64(*key)}
        .join(u'$');
}

bool passwordMatches(const QString& password, const QString& stored) {
    QStringList parts = stored.split(u'$');
    const QString scheme = parts.takeFirst();
    std::optional<QByteArray> key;
    if (scheme == kScheme && parts.size() == 5) key = scryptKeyOf(password.toUtf8(), parts);
    if (scheme == kOldScheme && parts.size() == 3) key = pbkdf2KeyOf(password.toUtf8(), parts);
    return key && sameBytes(*key, QByteArray::fromBase64(parts.back().toLatin1()));
}

void setTeacherPasswordHash(const QString& stored) { storedHash() = stored; }

bool teacherAdmitted() {
    if (!store::server::teacherChecksOnServer() && storedHash().isEmpty()) return true;
    platform::Dialogs& dialogs = platform::Dialogs::current();
    std::optional<QString> typed = dialogs.password(u"Введите пароль учителя:"_s);
    if (!typed) return false;
    const auto wipe = qScopeGuard([&typed] { platform::wipeSecret(*typed); });
    try {
        if (!rightPassword(*typed)) {
            dialogs.message(u"Неверный пароль"_s);
            return false;
        }
    } catch (const platform::Error& error) {
        dialogs.error(error.text() +
                      u". Пароль учителя проверяет сервер результатов: без него "
                      u"окна учителя не открываются."_s);
        return false;
    }
    // The results window logs in with it; it is wiped when the teacher's windows close.
    store::server::setTeacherPassword(std::exchange(*typed, QString()));
    return true;
}

void forgetTeacherPassword() { store::server::forgetTeacherPassword(); }

}  // namespace shell
