#pragma once

#include <QLibrary>
#include <QString>

#include "platform_core/error.h"

namespace platform {

// A system library that is loaded only when a feature first needs it, so that a program that
// never uses the feature does not load the library, and all it depends on, at every start.
class SharedLibrary {
  public:
    // The library libNAME.so.MAJOR, named to the user by what it is for (in Russian, after
    // "нужная для").
    SharedLibrary(const QString& name, int major, const QString& purpose);

    // Sets function to the library's function called symbol; fails with a platform::Error that
    // names the library and the reason.
    template <typename Function>
    void resolve(Function*& function, const char* symbol) {
        function = reinterpret_cast<Function*>(address(symbol));
    }

  private:
    QFunctionPointer address(const char* symbol);
    [[noreturn]] void fail(const QString& reason) const;

    QString fileName_;
    QString purpose_;
    QLibrary library_;
};

}  // namespace platform
