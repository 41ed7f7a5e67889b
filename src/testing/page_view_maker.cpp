// The entry of the page view library: the program looks the maker up by its name.
#include <QVBoxLayout>
#include <type_traits>

#include "testing/page_view.h"
#include "testing/page_view_library.h"

extern "C" Q_DECL_EXPORT PageView* ekzamenatorMakePageView(QWidget* parent) {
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
