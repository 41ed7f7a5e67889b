#pragma once

class PageView;
class QWidget;

// The page view that shows pages with the web engine lives in a library of its own, so that the
// program links the engine only once a theory page is shown and not at every start.
namespace page_view_library {

// The name the library exports its maker under.
inline constexpr char kMakerName[] = "ekzamenatorMakePageView";
using Maker = PageView* (*)(QWidget* parent);

// A new page view that fills parent, from the library beside the program; fails with a
// platform::Error that names the library when it cannot be loaded.
PageView* make(QWidget* parent);

}  // namespace page_view_library
