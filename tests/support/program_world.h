#pragma once

#include "data_root.h"
#include "scripted_dialogs.h"
#include "shell/program.h"

namespace testsupport {

// One test's world: a fresh data root as the current directory, scripted boxes, shell opens
// recorded instead of carried out, and the program's nine windows, made in that order and gone
// in the reverse one.
struct ProgramWorld {
    TemporaryDataRoot root;
    ScriptedDialogs dialogs;
    ShellOpenRecorder shell;
    shell::Program program;
};

}  // namespace testsupport
