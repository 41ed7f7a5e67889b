#pragma once

#include "result_server/server_link.h"
#include "store/settings.h"

// The settings file at start: where results go, whether the teacher windows ask for a
// password and which colours the windows show. What cannot be used is reported once, and the
// program goes on without it.
namespace shell {

void applySettings();

// The results server the settings name, with their time limits.
store::server::ServerAddress serverAddress(const store::Settings& settings);

}  // namespace shell
