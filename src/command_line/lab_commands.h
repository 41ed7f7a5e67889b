#pragma once

#include "command_line/command_line.h"

// The commands that set up a school lab: the results server and the teacher password.
namespace shell {

// --init-server CONNECTION: prepares the results server for the program.
int initServerCommand(const QStringList& arguments, CommandOutput& output);
// --add-lab-pc CONNECTION NAME: a login of its own for one PC of the lab.
int addLabPcCommand(const QStringList& arguments, CommandOutput& output);
// The results of a data root whose settings name a server are read there, as the teacher's
// role; why they cannot be, or an empty text.
QString serveResultsFromSettings(const QString& dataRoot);
// --publish FOLDER...: each test as a new version on the server the settings name, as the
// teacher's role; --unpublish NAME withdraws one.
int publishCommand(const QStringList& folders, CommandOutput& output);
int unpublishCommand(const QStringList& arguments, CommandOutput& output);
// --set-teacher-password: stores the hash of a password read from the terminal (or one line of
// the standard input) in the settings file of the data root.
int setTeacherPasswordCommand(const QStringList& arguments, CommandOutput& output);

}  // namespace shell
