#include <QApplication>

#include "command_line/command_line.h"
#include "platform/application.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (shell::isCommandLine(argc, argv)) return shell::runCommandLine(argc, argv);
    platform::chooseEventLoop();
    QApplication application(argc, argv);
    return shell::run();
}
