#pragma once

#include <QString>

namespace platform {

// What a failed call of the operating system means, in the user's words: our own text for the
// common causes, the system's own text only for the rare rest.
QString systemErrorText(int code);

}  // namespace platform
