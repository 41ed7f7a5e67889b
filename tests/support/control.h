#pragma once

#include <QObject>
#include <QString>

namespace testsupport {

// Stops the test program, naming the control that the window lacks.
[[noreturn]] void missingControl(const QObject* window, const QString& name);

// A window's control found by its object name, as a user finds it by what it shows rather than
// by how the window's code holds it. The test program stops with the name when there is none of
// that name and type.
template <class Control>
Control* control(const QObject* window, const QString& name) {
    for (QObject* child : window->findChildren<QObject*>(name))
        if (auto* found = dynamic_cast<Control*>(child)) return found;
    missingControl(window, name);
}

}  // namespace testsupport
