#pragma once

#include <QString>

// A test in the old format is converted, with the user's consent, before it is opened.
namespace selection {

// Finishes or undoes the conversions interrupted in the test folders of the data root, so that
// the list shows each test once again; a folder where that cannot be done is told in a message.
void recoverInterruptedConversions();

// True when the test can be opened: it is of this program, or the user agreed and it has been
// converted. False when the user declined. A failed conversion throws with the test unchanged.
bool convertIfOld(const QString& testName);

}  // namespace selection
