#include <QApplication>
#include <QTimer>
#include <csignal>

#include "platform/application.h"
#include "platform/form.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "shell/program.h"
#include "test_main.h"

namespace {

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
    void windowsAreCreatedHiddenInTheirOrder() {
        shell::Program program;
        QStringList created;
        QStringList captions;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<platform::Form*>(widget)) {
                QVERIFY(!form->isVisible());
                QCOMPARE(form->windowIcon().isNull(), false);
                created << form->objectName();
                captions << form->windowTitle();
            }
        created.sort();
        QCOMPARE(created, (QStringList{"Creator", "FImage", "Form1", "Option", "Res", "Test",
                                       "promt", "rezult", "tester"}));
        QCOMPARE(program.application().mainForm(), Form1);
        QCOMPARE(platform::applicationTitle(), QStringLiteral("Ekzamenator"));
        QCOMPARE(MenuMode, std::uint8_t(0));
    }

    void theMainMenuIsShownFirstAndClosingItEndsWithCodeZero() {
        shell::Program program;
        QStringList seen;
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
        QTimer::singleShot(0, [] {
            Form1->Hide();
            promt->Show();
            ::raise(SIGTERM);
        });
        QCOMPARE(program.run(), 0);
        QVERIFY(!promt);
    }
};

EKZ_TEST_MAIN(ProgramTest)
#include "test_program.moc"
