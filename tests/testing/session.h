#pragma once

#include <QPushButton>
#include <QStringList>

#include "data_root.h"
#include "page_view/page_view.h"
#include "program_world.h"
#include "scripted_dialogs.h"
#include "test_folder.h"

// Stands in for the theory viewer's browser: keeps the paths it was asked to show.
class RecordingPageView : public PageView {
  public:
    void navigate(const QString& path) override { paths << path; }
    QStringList paths;
};

// The program's world with a viewer that records its pages instead of showing them.
struct Session : testsupport::ProgramWorld {
    Session();
    ~Session();

    RecordingPageView pages;
};

using testsupport::messageBox;
using testsupport::ScriptedDialogs;
using Boxes = std::vector<ScriptedDialogs::Box>;

// Boxes as readable lines, so that a failed comparison shows them.
QStringList lines(const Boxes& boxes);

// The runner's view of a run.
QString questionText();
// Captions of the answer buttons that are not hidden, in button order.
QStringList offeredAnswers();
QPushButton* answerButton(int slot);
// Starts a run of the test as the viewer's right arrow does.
void startRun(const TestFolder& test);
// Lets the windows draw what changed, as the event loop does between two clicks.
void letDraw();
// The boxes a finished run shows: the score, then the name box.
Boxes finishBoxes(int score);
ScriptedDialogs::Box nameBox();
