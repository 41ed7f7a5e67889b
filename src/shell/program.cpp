#include "shell/program.h"

#include <QApplication>
#include <QIcon>

#include "creation/create.h"
#include "editor/Options.h"
#include "platform/application.h"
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

const QString kTitle = QStringLiteral("Ekzamenator");

// The modules' start work, in the order the program's modules are initialised.
void startModules() {
    ocenkStart();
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

Program::Program() {
    startModules();
    application_ = std::make_unique<platform::Application>();
    application_->setTitle(kTitle);
    application_->setIcon(QIcon(QStringLiteral(":/icon.png")));
    applySettings();
    createWindows(*application_);
}

Program::~Program() = default;

int Program::run() { return application_->run(); }

platform::Application& Program::application() { return *application_; }

int run(const DataRootChoice& dataRoot) {
    // The data root's question and errors come before the windows, under the same caption.
    QCoreApplication::setApplicationName(kTitle);
    if (!enterDataRoot(dataRoot)) return kStartFailed;
    Program program;
    return program.run();
}

}  // namespace shell
