#pragma once

#include <QChar>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "platform/form.h"
#include "platform/form_slot.h"
#include "platform/pictures.h"

class QLabel;
class QTimer;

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

    platform::Image* Image1;
    platform::Shape* Test;
    platform::Shape* Options;
    platform::Shape* Exit;
    QTimer* Timer1;
    platform::Shape* re;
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
    void nameZones();
    void bounce(platform::Shape* zone, int& dx, int& dy);
    void setSingleBorder();
    void openSelection(platform::Shape* zone, std::uint8_t mode);
    void setHint(const QString& text);
    void autoSize();

    // A change of border makes a new native window; it is no showing or hiding of the form.
    bool reframing_ = false;
};

extern platform::FormSlot<TForm1> Form1;
