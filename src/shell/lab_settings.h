#pragma once

// The settings file at start: where results go and whether the teacher windows ask for a
// password. A file that cannot be used is reported, and the program goes on without it.
namespace shell {

void applySettings();

}  // namespace shell
