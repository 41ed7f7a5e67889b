#include "store/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include "platform_core/error.h"
#include "store/layout.h"

namespace store {
namespace {

const QString kServerKey = QStringLiteral("results/server");
const QString kTeacherRoleKey = QStringLiteral("results/teacher");
const QString kTeacherPasswordKey = QStringLiteral("access/teacher_password");

const QStringList& knownKeys() {
    static const QStringList keys = {kServerKey, kTeacherRoleKey, kTeacherPasswordKey};
    return keys;
}

// QSettings takes almost any text; a line that is neither a section, a setting nor a comment
// is an administrator's typing error that would otherwise go unnoticed.
QString malformedLine(const QByteArray& contents) {
    QTextStream lines(contents);
    for (int number = 1; !lines.atEnd(); ++number) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        static const QRegularExpression setting(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s*="));
        const bool section = line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
        if (!section && !setting.match(line).hasMatch())
            return QStringLiteral("строка %1 не является ни разделом, ни параметром").arg(number);
    }
    return QString();
}

QString failure(const QString& reason) {
    return QStringLiteral("Файл настроек «%1» не используется: %2. Программа работает без него.")
        .arg(settingsPath(), reason);
}

}  // namespace

QString settingsPath() { return os::join(dataRoot(), kSettingsFile); }

SettingsReading readSettings() {
    SettingsReading reading;
    const QString path = os::resolve(settingsPath());
    if (!QFile::exists(path)) return reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error = failure(QStringLiteral("его нельзя прочитать"));
        return reading;
    }
    if (const QString line = malformedLine(file.readAll()); !line.isEmpty()) {
        reading.error = failure(line);
        return reading;
    }
    const QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        reading.error = failure(QStringLiteral("он не является файлом настроек"));
        return reading;
    }
    for (const QString& key : ini.allKeys()) {
        if (!knownKeys().contains(key)) {
            reading.error = failure(QStringLiteral("неизвестный параметр «%1»").arg(key));
            return reading;
        }
    }
    reading.settings.resultServer = ini.value(kServerKey).toString().trimmed();
    reading.settings.teacherRole = ini.value(kTeacherRoleKey).toString().trimmed();
    reading.settings.teacherPassword = ini.value(kTeacherPasswordKey).toString().trimmed();
    return reading;
}

void writeTeacherPassword(const QString& hash) {
    QSettings ini(os::resolve(settingsPath()), QSettings::IniFormat);
    ini.setValue(kTeacherPasswordKey, hash);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw platform::EInOutError(
            QStringLiteral("Не удаётся записать файл настроек «%1»").arg(settingsPath()));
}

}  // namespace store
