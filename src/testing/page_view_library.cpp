#include "testing/page_view_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "platform/core/error.h"

namespace page_view_library {
namespace {

// Built beside the program by the build (PAGE_VIEW_LIBRARY names the file).
QString libraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(PAGE_VIEW_LIBRARY));
}

}  // namespace

PageView* make(QWidget* parent) {
    // Once loaded the library stays: the web engine cannot be unloaded from a process.
    static QLibrary library(libraryPath());
    const auto maker = reinterpret_cast<Maker>(library.resolve(kMakerName));
    if (!maker)
        throw platform::Error(
            QStringLiteral("Не удаётся показать страницы теории: не загружается библиотека "
                           "просмотра страниц «%1» (%2)")
                .arg(QDir::toNativeSeparators(library.fileName()), library.errorString()));
    return maker(parent);
}

}  // namespace page_view_library
