#pragma once

#include "platform/form.h"

class PageView;
class WebPageView;

namespace platform {
class Image;
}

// The theory viewer: the test's theory pages between two arrows, back to the main menu on the
// left and on into the test runner on the right.
class TTest : public platform::Form {
    Q_OBJECT

  public:
    TTest();

    platform::Image* left;
    WebPageView* WebBrowser1;
    platform::Image* right;

    // Where pages go; the window's own browser unless another view is put in its place.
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

    PageView* view_;
};

extern TTest* Test;
