/*
 * Runs a windowless command or the graphical program, where chooseEventLoop must come before
 * QApplication is built.
 */
#include <QApplication>

#include "platform/application.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (shell::isCommandLine(argc, argv)) return shell::runCommandLine(argc, argv);
    platform::chooseEventLoop();
    QApplication application(argc, argv);
    return shell::run();
}
