/*
 * Reports a failed control lookup through qFatal, which never returns; window must not be null.
 */
#include "control.h"

#include <QtGlobal>

namespace testsupport {

void missingControl(const QObject* window, const QString& name) {
    qFatal("The window «%s» has no control «%s» of the type the test asks for",
           qPrintable(window->objectName()), qPrintable(name));
}

}  // namespace testsupport
