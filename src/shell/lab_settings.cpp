#include "shell/lab_settings.h"

#include "platform/dialogs.h"
#include "result_server/result_delivery.h"
#include "result_server/result_server.h"
#include "shell/teacher_access.h"
#include "store/settings.h"

namespace shell {
namespace {

// Results graded while the server was away go out at the next start.
void useServer(const store::Settings& settings) {
    const store::server::ServerAddress address{settings.resultServer, QString(), QString()};
    store::server::useResultServer(address, settings.teacherRole);
    store::server::sendKept(address);
}

}  // namespace

void applySettings() {
    store::server::stopUsingResultServer();
    setTeacherPasswordHash(QString());
    const store::SettingsReading reading = store::readSettings();
    if (!reading.error.isEmpty()) {
        platform::Dialogs::current().error(reading.error);
        return;
    }
    const store::Settings& settings = reading.settings;
    setTeacherPasswordHash(settings.teacherPassword);
    if (settings.resultServer.isEmpty()) return;
    if (const QString problem = store::server::connectionProblem(settings.resultServer);
        !problem.isEmpty()) {
        platform::Dialogs::current().error(
            QStringLiteral("Файл настроек «%1»: %2. Результаты сохраняются в папках тестов.")
                .arg(store::settingsPath(), problem));
        return;
    }
    useServer(settings);
}

}  // namespace shell
