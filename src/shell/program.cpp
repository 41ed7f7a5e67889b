#include "shell/program.h"

#include <QApplication>
#include <QIcon>

#include "creation/create.h"
#include "editor/Options.h"
#include "platform/application.h"
#include "platform/guarded.h"
#include "results/resz.h"
#include "selection/sele.h"
#include "shell/lab_settings.h"
#include "shell/main.h"
#include "testing/Teo.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

namespace shell {
namespace {

// The modules' start work, in the order the program's modules are initialised.
void startModules() {
    tesStart();
    seleStart();
    mainStart();
}

void createWindows(platform::Application& application) {
    application.createForm(Form1);
    application.createForm(promt);
    application.createForm(Option);
    application.createForm(Test);
    application.createForm(tester);
    application.createForm(rezult);
    application.createForm(Res);
    application.createForm(FImage);
    application.createForm(Creator);
}

}  // namespace

Program::Program(const DataRootChoice& dataRoot) {
    startModules();
    application_ = std::make_unique<platform::Application>();
    application_->setTitle(QStringLiteral("Ekzamenator"));
    application_->setIcon(QIcon(QStringLiteral(":/icon.png")));
    enterDataRoot(dataRoot);
    applySettings();
    createWindows(*application_);
}

// Defined here because the unique_ptr needs the complete platform::Application to delete it, and
// the header only declares that class.
Program::~Program() = default;

int Program::run() { return application_->run(); }

platform::Application& Program::application() { return *application_; }

// A start that fails, such as on a data root that cannot be used, is told in the error box,
// like any handler's failure, and ends the process with a non-zero code.
int run(const DataRootChoice& dataRoot) {
    int code = kStartFailed;
    platform::dispatch([&code, &dataRoot] {
        Program program(dataRoot);
        code = program.run();
    });
    return code;
}

}  // namespace shell
