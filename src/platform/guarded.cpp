#include "platform/guarded.h"

#include <QString>
#include <exception>

#include "platform/dialogs.h"
#include "platform_core/error.h"

namespace platform {

void report(const Error& error) {
    if (dynamic_cast<const EAbort*>(&error)) return;
    Dialogs::current().error(error.text());
}

bool dispatch(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const Error& error) {
        report(error);
    } catch (const std::exception& error) {
        Dialogs::current().error(QString::fromUtf8(error.what()));
    }
    return false;
}

}  // namespace platform
