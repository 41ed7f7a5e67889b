#pragma once

#include <QSize>
#include <QWidget>

namespace platform {

// A window of the program. Shown, hidden and closed only through Show, Hide and Close, whose
// handlers FormShow, FormHide and FormClose the windows override. Qt's own ways of showing,
// hiding and closing (the frame's close box included) are routed through the same rules.
class Form : public QWidget {
    Q_OBJECT

  public:
    Form(const QString& name, const QString& caption);

    // Visible and in front; the show handler runs only when the window was hidden. An error in
    // the show handler is reported, and the window stays shown, unless the handler hid it.
    void Show();
    // Invisible; the hide handler runs only when the window was visible. An error in the hide
    // handler is reported, and the window stays hidden.
    void Hide();
    // On the main window: ends the program. On any other: the close handler, then Hide. An
    // error in the close handler stops the close and travels on to the caller.
    void Close();

    void setVisible(bool visible) override;

    // Places the window's frame at a screen position. On showing, a window that would not lie
    // wholly on the screen's free area is moved onto it, and shrunk where it is larger.
    void placeAt(int left, int top);
    // The size of the window with its frame. Where the window system tells no frame (before the
    // first showing, or without a window manager), a standard sizeable frame is assumed.
    QSize outerSize() const;
    // Resizes the window so that its frame gets the given size.
    void resizeOuter(int width, int height);

  protected:
    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormClose() {}

    void closeEvent(QCloseEvent* event) override;

  private:
    bool isMainForm() const;
    // Moves the window, and shrinks it where it is larger, onto the free area of its screen: a
    // display scale or a small screen leaves less room than the window was laid out for.
    void fitOnScreen();
};

// Frame of a sizeable window with a title bar, as the windows were laid out for.
inline constexpr QSize kStandardFrame{8, 28};

}  // namespace platform
