#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/form_slot.h"

class QSocketNotifier;

namespace platform {

class Form;

// Called before the QApplication is made. Qt's own event loop is woken once for the events
// posted while the program works; GLib's loop would be woken by a system call at every one (a
// window shown posts one per control). Leaving QT_NO_GLIB set, even empty, keeps the choice.
void chooseEventLoop();

// The application object: the title, the windows in the order they were created (the first
// is the main window), the run loop and the ending.
class Application {
  public:
    // Needs a QApplication; loads Qt's translations for the system's language.
    Application();
    // Destroys the windows that are left, as the ending does.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& instance();

    void setTitle(const QString& title);
    void setIcon(const QIcon& icon);

    // Takes a window into the program, to be kept until the ending. The first one taken is the
    // main window and is made at once; each other one is made, hidden, at its first use.
    template <class T>
    void createForm(FormSlot<T>& slot) {
        const std::size_t place = forms_.size();
        forms_.push_back({nullptr, [&slot] {
                              slot.form_ = nullptr;
                              slot.make_ = nullptr;
                          }});
        slot.make_ = [this, place]() -> T* {
            if (ending_) return nullptr;
            T* form = new T();
            forms_[place].form = form;
            return form;
        };
        if (place == 0) slot.get();
    }

    Form* mainForm() const;
    // Whether the form is the main window of the running application, if there is one.
    static bool isMainForm(const Form* form);

    // Shows the main window, runs the event loop until the main window is closed, then ends:
    // returns the exit code, 0.
    int run();
    // Stops the event loop; ending the program is what closing the main window does.
    void terminate();
    bool terminated() const { return terminated_; }
    // Destroys the windows that were made, the last taken first; each one still visible is
    // hidden first, so its hide handler runs. No close handler runs, and no window is made any
    // more.
    void destroyForms();

  private:
    // A window taken in, in the order taken: none until it is made.
    struct Taken {
        Form* form;
        std::function<void()> emptySlot;
    };
    void installQuitRequests();

    std::vector<Taken> forms_;
    bool ending_ = false;
    std::unique_ptr<QSocketNotifier> quitRequests_;
    bool terminated_ = false;
};

// The caption of every message box and error box.
QString applicationTitle();

}  // namespace platform
