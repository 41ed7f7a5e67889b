#include "platform/guarded.h"

#include <QString>
#include <QTextStream>
#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

#include "platform/dialogs.h"
#include "platform_core/error.h"
#include "platform_core/system_error.h"

namespace platform {
namespace {

const QString kNotDone = QStringLiteral("Операция не выполнена: ");

// A failure that is none of ours: the library or the system refused, or the program is wrong.
// The library's own words are kept for the last case, which someone has to find.
QString foreignFailureText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return kNotDone + systemErrorText(ENOMEM);
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && (system->code().category() == std::generic_category() ||
                   system->code().category() == std::system_category()))
        return kNotDone + systemErrorText(system->code().value());
    return kNotDone +
           QStringLiteral("ошибка в программе (%1)").arg(QString::fromUtf8(error.what()));
}

// Runs the work and tells what stopped it, whatever was thrown; the silent abort tells nothing.
bool runTelling(const std::function<void()>& work,
                const std::function<void(const QString&)>& tell) {
    try {
        work();
        return true;
    } catch (const EAbort&) {
    } catch (const Error& error) {
        tell(error.text());
    } catch (const std::exception& error) {
        tell(foreignFailureText(error));
    } catch (...) {
        tell(kNotDone + QStringLiteral("ошибка в программе"));
    }
    return false;
}

}  // namespace

void report(const Error& error) {
    // Tests the object's real type, although it arrives as an Error.
    if (dynamic_cast<const EAbort*>(&error)) return;
    Dialogs::current().error(error.text());
}

bool dispatch(const std::function<void()>& handler) {
    return runTelling(handler, [](const QString& text) { Dialogs::current().error(text); });
}

bool dispatch(const std::function<void()>& command, QTextStream& err) {
    return runTelling(command, [&err](const QString& text) { err << text << Qt::endl; });
}

}  // namespace platform
