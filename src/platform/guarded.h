#pragma once

#include <functional>
#include <type_traits>
#include <utility>

class QString;
class QTextStream;

namespace platform {

class Error;

// The dispatch boundary. Runs a handler and catches whatever it throws, so that no exception
// ever unwinds through Qt: the silent abort is swallowed, every other error is shown in the
// standard error box. Returns false when the handler did not run to its end.
bool dispatch(const std::function<void()>& handler);

// The same boundary for a command of the command line: the error's text goes to err.
bool dispatch(const std::function<void()>& command, QTextStream& err);

// Shows an error in the standard error box, or nothing for the silent abort.
void report(const Error& error);

// Wraps a handler for a connection from a Qt signal, event or timer. The handler takes the
// signal's arguments, or none.
template <class Handler>
auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... args) {
        dispatch([&] {
            if constexpr (std::is_invocable_v<Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

}  // namespace platform
