#pragma once

#include <QLabel>

#include "platform/form.h"

class PageView;
class WebPageView;

// A picture that reports a click: press and release of the left button over it.
class ClickablePicture : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

  Q_SIGNALS:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The theory viewer: the test's theory pages between two arrows, back to the main menu on the
// left and on into the test runner on the right.
class TTest : public platform::Form {
    Q_OBJECT

  public:
    TTest();

    ClickablePicture* left;
    WebPageView* WebBrowser1;
    ClickablePicture* right;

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
