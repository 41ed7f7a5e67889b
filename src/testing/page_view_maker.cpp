// The entry of the page view library: the program looks the maker up by its name.
#include <QVBoxLayout>
#include <type_traits>

#include "testing/page_view.h"
#include "testing/page_view_library.h"

namespace QtWebEngineCore {
// The engine's set-up of the graphics context that its views share. Linked into a program the
// engine runs it before the application object is made; loaded later, as here, it must be run
// before the first view, which spares the program that set-up at every start.
Q_DECL_IMPORT void initialize();
}  // namespace QtWebEngineCore

extern "C" Q_DECL_EXPORT PageView* ekzamenatorMakePageView(QWidget* parent) {
    QtWebEngineCore::initialize();
    auto* view = new WebPageView(parent);
    if (!parent->layout()) {
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    parent->layout()->addWidget(view);
    return view;
}

// The program and the library agree on the maker's type.
static_assert(std::is_same_v<decltype(&ekzamenatorMakePageView), page_view_library::Maker>);
