#pragma once

#include <QImage>
#include <QWidget>

namespace platform {

// A picture control: the picture at its natural size from the top-left corner, cut off where
// the control ends, or stretched to the control. A click is a left press and release both on it.
class Image : public QWidget {
    Q_OBJECT

  public:
    explicit Image(QWidget* parent);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    void setStretch(bool stretch);
    // The picture takes the focus from the keyboard, shows it by a frame, and Enter or Space
    // click it.
    void setReachableByKeys(const QString& accessibleName);
    void click() { Q_EMIT clicked(); }

  Q_SIGNALS:
    void clicked();
    void mouseMoved();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QImage picture_;
    bool stretch_ = false;
    bool pressed_ = false;
};

// A rectangle shape with a white fill and no outline, combined with whatever lies beneath it
// by its pen mode. While disabled it lets the pointer through to the controls beneath. While
// enabled it takes the focus from the keyboard, shows it by an inverted frame and tells it
// (focused); Enter or Space press and release it, the arrow keys move on as Tab does.
class Shape : public QWidget {
    Q_OBJECT

  public:
    enum class PenMode {
        Mask,  // white ANDed with what lies beneath: it shows unchanged
        Not,   // what lies beneath, inverted
    };

    explicit Shape(QWidget* parent);
    void setPenMode(PenMode mode);
    PenMode penMode() const { return mode_; }
    // A press and a release, as a click of the mouse on it gives.
    void click();

  Q_SIGNALS:
    void pressed();
    void moved();
    void released();
    void focused();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    PenMode mode_ = PenMode::Not;
};

}  // namespace platform
