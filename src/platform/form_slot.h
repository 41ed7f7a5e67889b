#pragma once

#include <QScopedValueRollback>
#include <functional>

namespace platform {

class Application;

// Where the program keeps one of its windows, used like a pointer to it. The application makes
// the window at its first use, so that a start builds the main window only; while the window is
// being made, and once the program has ended, the slot holds none.
template <class T>
class FormSlot {
  public:
    FormSlot() = default;
    FormSlot(const FormSlot&) = delete;
    FormSlot& operator=(const FormSlot&) = delete;

    T* get() const {
        if (!form_ && make_ && !making_) {
            const QScopedValueRollback making(making_, true);
            form_ = make_();
        }
        return form_;
    }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }

  private:
    friend class Application;
    // Reading the slot may make the window: to its users it reads like a pointer.
    mutable T* form_ = nullptr;
    std::function<T*()> make_;
    mutable bool making_ = false;
};

}  // namespace platform
