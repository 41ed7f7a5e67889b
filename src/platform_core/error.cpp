/*
 * Builds the exceptions, keeping each message as UTF-8 for what() and as QString.
 */
#include "platform_core/error.h"

namespace platform {

Error::Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}

EAbort::EAbort() : Error(QStringLiteral("Operation aborted")) {}

void Abort() { throw EAbort(); }

}  // namespace platform
