#pragma once

#include <QVariant>
#include <optional>

#include "store/date_time_text.h"

// The moment a result's DT holds, in any of the forms the engine's date functions read, since
// other programs write the tables too: "YYYY-MM-DD", with a time of "HH:MM", "HH:MM:SS" or
// "HH:MM:SS.SSS" after a blank or a "T", a time alone (of 1 January 2000), each with a zone
// ("Z", "+HH:MM") that is taken away as the engine does, and a Julian day number.
namespace results {

// Rounded to the second, as lists show it; nothing for an empty value or one of no such form.
std::optional<store::DateTimeValue> storedMoment(const QVariant& stored);

}  // namespace results
