#pragma once

#include <QString>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testsupport {

// An exception that is none of the program's own, as a library or the system throws it, and
// what the user is told of it.
struct ForeignFailure {
    const char* name;
    std::function<void()> raise;
    QString told;
};

inline std::vector<ForeignFailure> foreignFailures() {
    return {
        {"out of memory", [] { throw std::bad_alloc(); },
         QStringLiteral("Операция не выполнена: не хватает памяти")},
        // What std::thread throws when the system has no thread to give.
        {"thread that cannot start",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         QStringLiteral("Операция не выполнена: системе не хватает ресурсов")},
        {"a library's own error", [] { throw std::out_of_range("vector::_M_range_check"); },
         QStringLiteral("Операция не выполнена: ошибка в программе (vector::_M_range_check)")},
        {"not an exception class", [] { throw 42; },
         QStringLiteral("Операция не выполнена: ошибка в программе")},
    };
}

}  // namespace testsupport
