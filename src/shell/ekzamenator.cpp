#include <unistd.h>

#include <QApplication>

#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (shell::isCommandLine(argc, argv)) return shell::runCommandLine(argc, argv);
    // The page engine's sandbox refuses to run as root; ordinary users keep it.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    return shell::run();
}
