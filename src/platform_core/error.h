#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// Every failure that a handler reports travels as one of these; the dispatch boundary
// shows its text in the standard error box.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& text);
    QString text() const { return text_; }

  private:
    QString text_;
};

// The silent abort: abandons the operation in progress and shows nothing.
class EAbort : public Error {
  public:
    EAbort();
};

// Errors of the table layer.
class EDatabaseError : public Error {
    using Error::Error;
};

// Errors of the file system: folders that cannot be made, directories that cannot be set,
// files that cannot be read or written.
class EInOutError : public Error {
    using Error::Error;
};

// A list asked for an item it does not have.
class EListError : public Error {
    using Error::Error;
};

// A picture file that the picture loader cannot read.
class EInvalidGraphic : public Error {
    using Error::Error;
};

[[noreturn]] void Abort();

}  // namespace platform
