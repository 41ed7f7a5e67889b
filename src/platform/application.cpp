/*
 * Runs the program's life around Qt's event loop: sets up style, translations and accessibility,
 * shows the first form, and destroys the forms in reverse order when the loop ends. Requests to
 * quit, whether signals or the end of the session, close the main form instead of stopping the
 * loop directly. A signal reaches it through a socket pair, whose reading end a notifier watches
 * inside the loop.
 */
#include "platform/application.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <utility>

#include "platform/accessibility.h"
#include "platform/classic_style.h"
#include "platform/form.h"
#include "platform/guarded.h"

namespace platform {
namespace {

Application* current = nullptr;
// Reading end, then writing end. Global because a signal handler receives no object; once made,
// the pair is reused by later Application objects.
int quitRequestPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions, so it writes one byte and leaves the work
// to the notifier.
void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitRequestPipe[1], &byte, 1);
}

// The program speaks Russian whatever the system's language: so do Qt's standard buttons.
// Loaded once for the process, however many application objects it makes.
void loadTranslations() {
    static bool loaded = false;
    if (std::exchange(loaded, true)) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ru", "qt_ru"}) {
        auto* translator = new QTranslator(qApp);
        if (translator->load(QString::fromLatin1(name), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

}  // namespace

// Must run before the QApplication is made, as Qt picks its event dispatcher then. A variable
// already set, even to nothing, is left alone.
void chooseEventLoop() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

Application::Application() {
    current = this;
    // Hiding the last window must not end the loop; terminate() does that.
    QApplication::setQuitOnLastWindowClosed(false);
    loadTranslations();
    if (!qobject_cast<ClassicStyle*>(QApplication::style()))
        QApplication::setStyle(new ClassicStyle);
    installAccessibility();
}

Application::~Application() {
    // Goes first, so that current still points here while the forms are destroyed.
    destroyForms();
    current = nullptr;
}

// Valid only while an Application exists; isMainForm can be asked at any time.
Application& Application::instance() { return *current; }

void Application::setTitle(const QString& title) { QCoreApplication::setApplicationName(title); }

void Application::setIcon(const QIcon& icon) { QApplication::setWindowIcon(icon); }

Form* Application::mainForm() const { return forms_.empty() ? nullptr : forms_.front().form; }

bool Application::isMainForm(const Form* form) { return current && current->mainForm() == form; }

int Application::run() {
    installQuitRequests();
    terminated_ = false;
    if (Form* main = mainForm()) main->Show();
    // Showing the main form may already call terminate(). An exit requested before exec() starts
    // is lost, so the flag is what prevents the loop from starting.
    if (!terminated_) QApplication::exec();
    destroyForms();
    return 0;
}

void Application::terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void Application::destroyForms() {
    const QScopedValueRollback ending(ending_, true);
    while (!forms_.empty()) {
        Taken last = std::move(forms_.back());
        // The entry leaves the list before its form is deleted, so code run by the deletion no
        // longer finds it there. The main form, being first, goes last.
        forms_.pop_back();
        if (last.form) {
            if (last.form->isVisible()) last.form->Hide();
            delete last.form;
        }
        last.emptySlot();
    }
}

// The desktop's requests to quit (session end, SIGTERM, SIGINT, SIGHUP) close the main window,
// also while it is hidden, as the task-bar entry's close command does.
void Application::installQuitRequests() {
    if (quitRequests_) return;
    // If no pair can be made, the signals keep their present handling.
    if (quitRequestPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, quitRequestPipe) != 0)
        return;
    quitRequests_ = std::make_unique<QSocketNotifier>(quitRequestPipe[0], QSocketNotifier::Read);
    QObject::connect(quitRequests_.get(), &QSocketNotifier::activated, guarded([this] {
                         char byte = 0;
                         [[maybe_unused]] const ssize_t got = ::read(quitRequestPipe[0], &byte, 1);
                         if (Form* main = mainForm()) main->Close();
                     }));
    // Installed after the pair and the notifier, so the handler has somewhere to write from the
    // first signal on.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, onQuitSignal);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, quitRequests_.get(),
                     guarded([this] {
                         if (Form* main = mainForm()) main->Close();
                     }));
}

QString applicationTitle() { return QCoreApplication::applicationName(); }

}  // namespace platform
