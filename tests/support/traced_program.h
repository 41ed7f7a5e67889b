#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// The environment of a program run under strace: the leak checker of a sanitizer build cannot
// run under ptrace and would fail the program at its exit, so it is turned off there.
inline QProcessEnvironment tracedEnvironment(
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options + (options.isEmpty() ? QString() : QStringLiteral(":")) +
                           QStringLiteral("detect_leaks=0"));
    return environment;
}

}  // namespace testsupport
