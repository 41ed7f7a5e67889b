/*
 * Runs the program as a command-line tool unless windowsStart returns a choice, which starts the
 * Qt application with windows.
 */
#include <QApplication>

#include "command_line/command_line.h"
#include "platform/application.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    const std::optional<shell::DataRootChoice> windows = shell::windowsStart(argc, argv);
    if (!windows) return shell::runCommandLine(argc, argv);
    platform::chooseEventLoop();
    QApplication application(argc, argv);
    return shell::run(*windows);
}
