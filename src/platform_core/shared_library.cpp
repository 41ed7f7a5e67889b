/*
 * Loads the library in the constructor and reports a failed load and a missing function through
 * the same exception.
 */
#include "platform_core/shared_library.h"

using namespace Qt::StringLiterals;

namespace platform {

// library_ is built from fileName_, so fileName_ must stay declared before it.
SharedLibrary::SharedLibrary(const QString& name, int major, const QString& purpose)
    : fileName_(u"lib%1.so.%2"_s.arg(name).arg(major)), purpose_(purpose), library_(fileName_) {
    if (!library_.load()) fail(library_.errorString());
}

QFunctionPointer SharedLibrary::address(const char* symbol) {
    const QFunctionPointer found = library_.resolve(symbol);
    if (!found) fail(u"в ней нет функции %1"_s.arg(QLatin1StringView(symbol)));
    return found;
}

void SharedLibrary::fail(const QString& reason) const {
    throw Error(
        u"Не загружается библиотека «%1», нужная для %2: %3"_s.arg(fileName_, purpose_, reason));
}

}  // namespace platform
