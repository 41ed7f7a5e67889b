#pragma once

#include <memory>

#include "shell/data_root.h"

namespace platform {
class Application;
}

namespace shell {

// The program from its start to its end: the modules' start values, the application object
// with its title and icon, and the nine windows: the main menu made at once, each other one
// made hidden at its first use. The windows live as long as the program object; run shows the
// main menu and runs until it closes.
class Program {
  public:
    // Enters the data root before anything reads from it; throws platform::Error when it
    // cannot be used.
    explicit Program(const DataRootChoice& dataRoot = {});
    ~Program();
    int run();
    platform::Application& application();

  private:
    std::unique_ptr<platform::Application> application_;
};

// The program entry: needs the QApplication made by main(). Ends with kStartFailed, after
// saying why, when the data root cannot be used.
int run(const DataRootChoice& dataRoot = {});

inline constexpr int kStartFailed = 1;

}  // namespace shell
