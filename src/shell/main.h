#pragma once

#include <QChar>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "platform/form.h"

class QLabel;
class QTimer;

namespace shell {

// A picture control: the picture at its natural size from the top-left corner, cut off where
// the control ends, or stretched to the control. A click is a left press and release both on it.
class Image : public QWidget {
    Q_OBJECT

  public:
    explicit Image(QWidget* parent);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    void setStretch(bool stretch);

  Q_SIGNALS:
    void clicked();
    void mouseMoved();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
    bool stretch_ = false;
    bool pressed_ = false;
};

// A rectangle shape with a white fill and no outline, combined with whatever lies beneath it
// by its pen mode. While disabled it lets the pointer through to the controls beneath.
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

  Q_SIGNALS:
    void pressed();
    void moved();
    void released();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    PenMode mode_ = PenMode::Not;
};

}  // namespace shell

// The opening animation runs; the first click on the picture ends it for good.
extern bool Animating;
// Steps of the bouncing zones, in pixels per tick.
extern int TestDX, TestDY;
extern int OptionsDX, OptionsDY;
extern int ExitDX, ExitDY;

void mainStart();

// The main menu: the program's main window. It opens as a borderless splash with three
// bouncing inverted zones; the first click on the picture turns it into the menu.
class TForm1 : public platform::Form {
    Q_OBJECT

  public:
    TForm1();

    shell::Image* Image1;
    shell::Shape* Test;
    shell::Shape* Options;
    shell::Shape* Exit;
    QTimer* Timer1;
    shell::Shape* re;
    QLabel* Label1;

    void Image1Click();
    void ExitMouseDown();
    void ExitMouseUp();
    void TestMouseDown();
    void TestMouseUp();
    void OptionsMouseUp();
    void OptionsMouseDown();
    void Timer1Timer();
    void reMouseDown();
    void reMouseUp();
    void FormKeyPress(QChar key);
    void ExitMouseMove();
    void OptionsMouseMove();
    void reMouseMove();
    void TestMouseMove();
    void Image1MouseMove();

    void setVisible(bool visible) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void connectHandlers();
    void bounce(shell::Shape* zone, int& dx, int& dy);
    void setSingleBorder();
    void openSelection(shell::Shape* zone, std::uint8_t mode);
    void setHint(const QString& text);
    void autoSize();

    // A change of border makes a new native window; it is no showing or hiding of the form.
    bool reframing_ = false;
};

extern TForm1* Form1;
