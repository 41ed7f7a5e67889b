/*
 * Checks which windows exist and which are visible while a shell::Program lives, and what its run
 * returns. Each test makes its own Program on the stack and reaches the windows through global
 * names such as Form1 and promt. Tests that call run queue their steps with a timer first, because
 * run returns only when the program ends.
 */
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <initializer_list>

#include "creation/create.h"
#include "editor/Options.h"
#include "platform/application.h"
#include "platform/form.h"
#include "results/resz.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "shell/program.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

namespace {

QStringList madeWindows() {
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<platform::Form*>(widget)) names << widget->objectName();
    // Qt gives the top-level widgets in no set order, so the names are sorted to be compared with
    // a fixed list.
    names.sort();
    return names;
}

QStringList visibleWindows() {
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<platform::Form*>(widget) && widget->isVisible())
            names << widget->objectName();
    names.sort();
    return names;
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // A start builds the main menu only; every other window is made, hidden, at its first use.
    void theMainMenuIsMadeAtStartAndEachOtherWindowAtItsFirstUse() {
        shell::Program program;
        QCOMPARE(madeWindows(), QStringList{"Form1"});
        QCOMPARE(program.application().mainForm(), Form1);
        QCOMPARE(platform::applicationTitle(), QStringLiteral("Ekzamenator"));
        QCOMPARE(MenuMode, std::uint8_t(0));

        // Turning each name into a Form pointer is its first use, so building this list makes the
        // eight windows: one name was made before it, nine are after it.
        const std::initializer_list<platform::Form*> others = {promt,  Option, Test,   tester,
                                                               rezult, Res,    FImage, Creator};
        QVERIFY(std::all_of(others.begin(), others.end(), [](platform::Form* form) {
            return form && !form->isVisible() && !form->windowIcon().isNull();
        }));
        QCOMPARE(madeWindows(), (QStringList{"Creator", "FImage", "Form1", "Option", "Res", "Test",
                                             "promt", "rezult", "tester"}));
        QCOMPARE(Option.get(), Option.get());
    }

    void theMainMenuIsShownFirstAndClosingItEndsWithCodeZero() {
        shell::Program program;
        QStringList seen;
        // The zero timer fires only when run has started the event loop, so the names are taken
        // with the program already running.
        QTimer::singleShot(0, [&] {
            seen = visibleWindows();
            Form1->Close();
        });
        QCOMPARE(program.run(), 0);
        QCOMPARE(seen, QStringList{"Form1"});
        QVERIFY(!Form1);
        QVERIFY(!promt);
    }

    void aQuitRequestEndsTheProgramWhileTheMainMenuIsHidden() {
        testsupport::ScriptedDialogs dialogs;
        shell::Program program;
        // The raised SIGTERM has to become an orderly end, since its default action would kill the
        // test process.
        QTimer::singleShot(0, [] {
            Form1->Hide();
            promt->Show();
            ::raise(SIGTERM);
        });
        QCOMPARE(program.run(), 0);
        // This window was made and shown above, so a null here means that the end of the run took
        // it away.
        QVERIFY(!promt);
    }
};

EKZ_TEST_MAIN(ProgramTest)
#include "test_program.moc"
