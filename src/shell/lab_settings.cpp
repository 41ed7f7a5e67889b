/*
 * Puts the settings file into force: the teacher password hash, the contrast setting and the
 * results server. applySettings first clears the earlier server and hash, then reads the file and
 * applies each value, calling startServer only when a server is named. Problems are gathered as
 * text and do not stop the later steps, so the user sees them together at the end.
 */
#include "shell/lab_settings.h"

#include <QStringList>

#include "platform/contrast.h"
#include "platform/dialogs.h"
#include "platform_core/error.h"
#include "result_server/result_delivery.h"
#include "result_server/result_server.h"
#include "shell/teacher_access.h"
#include "store/settings.h"

using namespace Qt::StringLiterals;

namespace shell {
namespace {

QString aboutTheFile(const QString& problem) {
    return u"Файл настроек «%1»: %2."_s.arg(store::settingsPath(), problem);
}

// Starts delivering to the server and sends the results graded while it was away; says what
// the user should know of it, or nothing.
QString startServer(const store::Settings& settings) {
    const store::server::ServerAddress address = serverAddress(settings);
    QString problem;
    try {
        problem = store::server::connectionProblem(settings.resultServer);
    } catch (const platform::Error& missingLibrary) {
        // The results wait on this computer until the library is there.
        store::server::useResultServer(address, settings.teacherRole);
        return missingLibrary.text() +
               u". Результаты сохраняются на этом компьютере и будут отправлены на сервер, "
               u"когда библиотеку установят."_s;
    }
    // Returning before useResultServer leaves the server out of use, unlike the missing library
    // case above, where it is registered although nothing is sent yet.
    if (!problem.isEmpty())
        return aboutTheFile(problem) + u" Результаты сохраняются в папках тестов."_s;
    // From here on the server is in use; the identity, sending and password checks below only add
    // text to the report.
    store::server::useResultServer(address, settings.teacherRole);
    QStringList told;
    if (const QString identity = store::server::identityProblem(settings.resultServer);
        !identity.isEmpty())
        told << aboutTheFile(identity);
    if (const QString sending = store::server::sendKept(address).problem; !sending.isEmpty())
        told << sending;
    // While the server checks the password, rightPassword in the teacher access code does not
    // consult the stored hash, so the line in the file has no effect.
    if (store::server::teacherChecksOnServer() && !settings.teacherPassword.isEmpty())
        told << aboutTheFile(
            u"строка teacher_password не используется: пароль учителя проверяет сервер "
            u"(вход «%1»). Удалите её: этот файл читают все ученики"_s.arg(settings.teacherRole));
    return told.join(u"\n\n"_s);
}

}  // namespace

store::server::ServerAddress serverAddress(const store::Settings& settings) {
    store::server::ServerAddress address;
    address.connection = settings.resultServer;
    address.connectTimeout = settings.connectTimeout;
    address.statementTimeout = settings.statementTimeout;
    return address;
}

void applySettings() {
    // Clearing comes first because a file that names no server never reaches useResultServer, and
    // an earlier call's server would otherwise remain in use.
    store::server::stopUsingResultServer();
    setTeacherPasswordHash(QString());
    const store::SettingsReading reading = store::readSettings();
    QStringList told;
    // A reading error is only noted; the settings that came back with it are still applied below.
    if (!reading.error.isEmpty()) told << reading.error;
    const store::Settings& settings = reading.settings;
    setTeacherPasswordHash(settings.teacherPassword);
    platform::look::useHighContrast(settings.highContrast);
    if (!settings.resultServer.isEmpty())
        if (const QString server = startServer(settings); !server.isEmpty()) told << server;
    // Everything the start found, in one message.
    if (!told.isEmpty()) platform::Dialogs::current().error(told.join(u"\n\n"_s));
}

}  // namespace shell
