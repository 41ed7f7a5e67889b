#pragma once

#include <QStringList>

#include "command_line/command_line.h"

// The command-line face of question banks.
namespace bank {

// FILE FOLDER [--format F] [--points N]: appends the file's questions to the test.
int importQuestionsCommand(const QStringList& arguments, shell::CommandOutput& output);
// FOLDER FILE [--format F]: writes the test's questions into the file.
int exportQuestionsCommand(const QStringList& arguments, shell::CommandOutput& output);

}  // namespace bank
