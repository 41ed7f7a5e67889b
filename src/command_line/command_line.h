#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <vector>

#include "shell/data_root.h"

// The program's commands for administrators: each runs without a window and without a display,
// prints what it did, and exits non-zero with a plain message when anything failed.
namespace shell {

struct CommandOutput {
    QTextStream& out;  // what was done, a line per item
    QTextStream& err;  // why something failed
};

struct Command {
    QString option;       // "--convert"
    QString arguments;    // "ПАПКА..."
    QString description;  // one line of the help text
    // Gets the arguments after the option; returns the process's exit code.
    std::function<int(const QStringList& arguments, CommandOutput& output)> run;
};

// Every command of the program, in the order the help text lists them.
const std::vector<Command>& commands();

// The data root of a start of the windows: none of the arguments (the current directory),
// `--data-root FOLDER` or `--user-data-root` alone; nothing when the arguments are a command.
std::optional<DataRootChoice> windowsStart(int argc, char** argv);

// Runs the command that argv names; needs no application object.
int runCommandLine(int argc, char** argv);

// Runs the command at the dispatch boundary: whatever it throws is told on the error stream,
// and the command has failed.
int runCommand(const Command& command, const QStringList& arguments, CommandOutput& output);

// Exit codes shared by the commands.
inline constexpr int kCommandFailed = 1;
inline constexpr int kBadArguments = 2;

}  // namespace shell
