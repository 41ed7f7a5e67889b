/*
 * Checks that windows run their show, hide and close handlers at the right moments, what becomes
 * of an exception thrown in a handler, and how the application takes its windows down. The windows
 * append "name:handler" to a string list, and the tests compare that list and the collected
 * message boxes with the expected sequences. The two test classes share one global log and one set
 * of window slots, so the log is cleared before each test. The first class calls windows directly;
 * the second runs the event loop.
 */
#include <QPushButton>
#include <QTimer>
#include <csignal>

#include "foreign_failures.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/guarded.h"
#include "platform_core/error.h"
#include "scripted_dialogs.h"
#include "test_main.h"

using testsupport::errorBox;
using testsupport::ScriptedDialogs;

namespace {

enum class Failure { None, Error, Abort };

// A window that writes each handler it runs into a shared log and fails where it is told to.
class LoggingForm : public platform::Form {
  public:
    // The base class is initialised before the members, so Form receives the name before it is
    // moved away. The log is held by reference and must outlive the window.
    LoggingForm(QString name, QStringList& log)
        : Form(name, name), name_(std::move(name)), log_(log) {}

    Failure failShow = Failure::None;
    Failure failHide = Failure::None;
    Failure failClose = Failure::None;

  protected:
    void FormShow() override { run(QStringLiteral("show"), failShow); }
    void FormHide() override { run(QStringLiteral("hide"), failHide); }
    void FormClose() override { run(QStringLiteral("close"), failClose); }

  private:
    // The entry is written before the failure, so a handler that throws still shows in the log.
    // Window "w" failing in close logs "w:close" and throws an error with the text "w close".
    void run(const QString& handler, Failure failure) {
        log_ << name_ + QLatin1Char(':') + handler;
        if (failure == Failure::Error) throw platform::Error(name_ + QLatin1Char(' ') + handler);
        if (failure == Failure::Abort) platform::Abort();
    }
    QString name_;
    QStringList& log_;
};

}  // namespace

// Windows made through the application object, as the program makes its own.
namespace windows {

// Defined ahead of the slots below, so within this file it is constructed before them and
// destroyed after them.
QStringList log;

class First : public LoggingForm {
  public:
    First() : LoggingForm(QStringLiteral("first"), log) {}
};
class Second : public LoggingForm {
  public:
    Second() : LoggingForm(QStringLiteral("second"), log) {}
};
class Third : public LoggingForm {
  public:
    Third() : LoggingForm(QStringLiteral("third"), log) {}
};

platform::FormSlot<First> first;
platform::FormSlot<Second> second;
platform::FormSlot<Third> third;

}  // namespace windows

class FormTest : public QObject {
    Q_OBJECT

    // A fresh application with two windows: the main one and a secondary one.
    struct Fixture {
        platform::Application application;
        LoggingForm* main = nullptr;
        LoggingForm* second = nullptr;
        QStringList& log = windows::log;
        Fixture();
    };

  private Q_SLOTS:
    // Qt Test calls this before every test function and every data row; without it, entries from
    // an earlier fixture would remain in the global log.
    void init() { windows::log.clear(); }

    void showRunsTheHandlerOnlyFromHidden() {
        ScriptedDialogs dialogs;
        QStringList log;
        LoggingForm form(QStringLiteral("w"), log);
        form.Show();
        // Repeating Show or Hide must add nothing: four calls leave two entries.
        form.Show();
        QVERIFY(form.isVisible());
        form.Hide();
        form.Hide();
        QVERIFY(!form.isVisible());
        QCOMPARE(log, (QStringList{"w:show", "w:hide"}));
    }

    void handlerFailures_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<QStringList>("handlers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("throwsToCaller");
        // The enum travels as int, a type the data table already knows, and is cast back in the
        // test.
        const int error = int(Failure::Error), abort = int(Failure::Abort);
        QTest::newRow("error in show: reported, still shown")
            << "show" << error << true << QStringList{"w:show"} << QStringList{"w show"} << false;
        QTest::newRow("abort in show: silent, still shown")
            << "show" << abort << true << QStringList{"w:show"} << QStringList{} << false;
        QTest::newRow("error in hide: reported, still hidden")
            << "hide" << error << false << QStringList{"w:show", "w:hide"} << QStringList{"w hide"}
            << false;
        // Unlike show and hide, an error here reaches the caller of Close() and no box appears.
        // The window stays visible because the hide step is never reached.
        QTest::newRow("error in close: close stopped, no hide, travels on")
            << "close" << error << true << QStringList{"w:show", "w:close"} << QStringList{}
            << true;
        QTest::newRow("close without failure: close then hide")
            << "close" << int(Failure::None) << false << QStringList{"w:show", "w:close", "w:hide"}
            << QStringList{} << false;
    }
    void handlerFailures() {
        QFETCH(QString, operation);
        QFETCH(int, failure);
        QFETCH(bool, visibleAfter);
        QFETCH(QStringList, handlers);
        QFETCH(QStringList, boxes);
        QFETCH(bool, throwsToCaller);
        Fixture fixture;
        ScriptedDialogs dialogs;
        QStringList log;
        LoggingForm form(QStringLiteral("w"), log);
        const auto chosen = Failure(failure);
        if (operation == QStringLiteral("show")) {
            form.failShow = chosen;
            form.Show();
        } else {
            // Hide and close need a visible window, so it is first shown without a failure; that
            // is why those rows begin with "w:show".
            form.Show();
            if (operation == QStringLiteral("hide")) {
                form.failHide = chosen;
                form.Hide();
            } else {
                form.failClose = chosen;
                bool thrown = false;
                try {
                    form.Close();
                } catch (const platform::Error& error) {
                    thrown = true;
                    QCOMPARE(error.text(), QStringLiteral("w close"));
                }
                // Only this branch compares throwsToCaller. In the other two an escaping exception
                // would leave the test function itself.
                QCOMPARE(thrown, throwsToCaller);
            }
        }
        QCOMPARE(form.isVisible(), visibleAfter);
        QCOMPARE(log, handlers);
        QCOMPARE(dialogs.takeTexts(), boxes);
    }

    void errorBoxCarriesTheApplicationTitle() {
        Fixture fixture;
        ScriptedDialogs dialogs;
        platform::dispatch([] { throw platform::EDatabaseError(QStringLiteral("нет таблицы")); });
        const auto boxes = dialogs.takeBoxes();
        // QCOMPARE returns from the test on a mismatch, so boxes[0] is read only when there is
        // exactly one box.
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0], errorBox(QStringLiteral("нет таблицы")));
        QCOMPARE(boxes[0].caption, QStringLiteral("Ekzamenator"));
    }

    // Whatever a handler throws stops at the boundary, told in Russian; the program goes on.
    void foreignFailureOfAHandlerIsToldInRussian_data() {
        QTest::addColumn<int>("failure");
        const auto failures = testsupport::foreignFailures();
        // Each row carries just an index, and the test fetches the list again, so
        // foreignFailures() must return the same order on every call.
        for (size_t i = 0; i < failures.size(); ++i) QTest::newRow(failures[i].name) << int(i);
    }
    void foreignFailureOfAHandlerIsToldInRussian() {
        QFETCH(int, failure);
        // Held by value, because the list it is taken from is a temporary that dies at the end of
        // this statement.
        const testsupport::ForeignFailure foreign =
            testsupport::foreignFailures().at(size_t(failure));
        Fixture fixture;
        ScriptedDialogs dialogs;
        QPushButton button;
        int clicks = 0;
        // Only the first click throws. The second must still arrive, giving clicks == 2 and no
        // further box, which shows that the connection survives a failure.
        QObject::connect(&button, &QPushButton::clicked, platform::guarded([&] {
            if (++clicks == 1) foreign.raise();
        }));
        button.click();
        const auto boxes = dialogs.takeBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0], errorBox(foreign.told));
        button.click();
        QCOMPARE(clicks, 2);
        QCOMPARE(dialogs.takeTexts(), QStringList());
    }

    void frameCloseBoxIsClose() {
        Fixture fixture;
        ScriptedDialogs dialogs;
        fixture.second->Show();
        fixture.second->close();
        QVERIFY(!fixture.second->isVisible());
        QCOMPARE(fixture.log, (QStringList{"second:show", "second:close", "second:hide"}));
    }

    void frameCloseBoxReportsACloseHandlerError() {
        Fixture fixture;
        ScriptedDialogs dialogs;
        fixture.second->Show();
        fixture.second->failClose = Failure::Error;
        // Here no caller is waiting for the exception, so the same error that Close() passes on is
        // expected as a box, with the window left open.
        fixture.second->close();
        QVERIFY(fixture.second->isVisible());
        QCOMPARE(dialogs.takeTexts(), QStringList{"second close"});
    }

    void standardButtonsReadInRussian() {
        Fixture fixture;
        // translate() returns the source text when it finds no translation, so a missing one would
        // give "Cancel" and fail.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
    }

    void closingTheMainWindowEndsTheProgram() {
        Fixture fixture;
        fixture.main->Show();
        // Closing the main window only marks the application as terminated: neither its close nor
        // its hide handler runs, and it stays visible.
        fixture.main->Close();
        QVERIFY(fixture.application.terminated());
        QVERIFY(fixture.main->isVisible());
        QCOMPARE(fixture.log, QStringList{"first:show"});
    }
};

class EndingTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() { windows::log.clear(); }

    void runShowsTheMainWindowAndEndsWithHideHandlersOnly() {
        ScriptedDialogs dialogs;
        int exitCode = -1;
        {
            platform::Application application;
            application.createForm(windows::first);
            application.createForm(windows::second);
            application.createForm(windows::third);
            QCOMPARE(application.mainForm(), windows::first);
            // A zero timer cannot fire until the event loop turns, so this runs inside run(),
            // after the main window has been shown.
            QTimer::singleShot(0, [] {
                windows::second->Show();
                windows::third->Show();
                windows::first->Close();
            });
            exitCode = application.run();
            // Checked while the application object still exists, so it is run() that must have
            // emptied the slots, not the destructor.
            QVERIFY(!windows::first);
            QVERIFY(!windows::third);
        }
        QCOMPARE(exitCode, 0);
        // Hide handlers run in reverse of the createForm order, and no close handler runs at all.
        QCOMPARE(windows::log, (QStringList{"first:show", "second:show", "third:show", "third:hide",
                                            "second:hide", "first:hide"}));
    }

    // Windows are made at their first use, but the ending keeps the order they were taken in.
    void theEndingDestroysInTheOrderTakenWhateverTheOrderMade() {
        ScriptedDialogs dialogs;
        {
            platform::Application application;
            application.createForm(windows::first);
            application.createForm(windows::second);
            application.createForm(windows::third);
            // Third is shown before second, yet the expected hides are still third, second, first.
            // Reversing the order of showing would give second, third, first.
            QTimer::singleShot(0, [] {
                windows::third->Show();
                windows::second->Show();
                windows::first->Close();
            });
            application.run();
            QVERIFY(!windows::second);
        }
        QCOMPARE(windows::log, (QStringList{"first:show", "third:show", "second:show", "third:hide",
                                            "second:hide", "first:hide"}));
    }

    void aQuitRequestClosesTheHiddenMainWindow() {
        ScriptedDialogs dialogs;
        platform::Application application;
        application.createForm(windows::first);
        application.createForm(windows::second);
        // The signal is raised inside the running loop, with the main window already hidden. It
        // must end run() normally with 0, where the default action of SIGTERM would kill the
        // process. "first:hide" appears once, since a hidden window does not run its hide handler
        // again.
        QTimer::singleShot(0, [] {
            windows::first->Hide();
            windows::second->Show();
            ::raise(SIGTERM);
        });
        QCOMPARE(application.run(), 0);
        QCOMPARE(windows::log,
                 (QStringList{"first:show", "first:hide", "second:show", "second:hide"}));
    }
};

// First is created before second because the application takes it as the main window.
FormTest::Fixture::Fixture() {
    application.setTitle(QStringLiteral("Ekzamenator"));
    application.createForm(windows::first);
    application.createForm(windows::second);
    main = windows::first;
    second = windows::second;
}

int main(int argc, char** argv) {
    testsupport::prepareProcess();
    QApplication application(argc, argv);
    FormTest forms;
    EndingTest ending;
    // Unlike ||, the bitwise | runs both suites even when one fails, and the result is zero only
    // if both return zero. C++ does not fix which operand is evaluated first, so neither suite may
    // rely on the other.
    return QTest::qExec(&forms, argc, argv) | QTest::qExec(&ending, argc, argv);
}

#include "test_forms.moc"
