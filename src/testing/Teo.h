#pragma once

#include <memory>

#include "platform/form.h"
#include "platform/form_slot.h"

class PageView;

namespace platform {
class Image;
}

// The theory viewer: the test's theory pages between two arrows, back to the main menu on the
// left and on into the test runner on the right.
class TTest : public platform::Form {
    Q_OBJECT

  public:
    TTest();
    ~TTest() override;

    platform::Image* left;
    // The browser's place between the arrows; the page view fills it from the first page on
    // until the window closes.
    QWidget* WebBrowser1;
    platform::Image* right;

    // Where pages go; the window's own browser (nullptr) unless another view is put in its place.
    void usePageView(PageView* view);

    void FormResize();
    void leftClick();
    void rightClick();

  protected:
    void FormShow() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void connectHandlers();
    void alignArrows();
    PageView& pageView();

    PageView* substitute_ = nullptr;
    // The page program's view lives only while the window is open.
    std::unique_ptr<PageView> ownView_;
};

extern platform::FormSlot<TTest> Test;
