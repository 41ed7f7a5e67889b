// The page program: shows the theory viewer's pages with the web engine in a process of its
// own, so that ending it gives back all that the engine took. It reads the pages to show from
// its standard input and ends with it; see page_view_protocol.h.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>

#include "page_view/page_view_protocol.h"
#include "page_view/page_view_web.h"

namespace {

namespace protocol = page_view_protocol;

// One line, whatever the text holds.
void tell(const char* word, QString text) {
    std::fputs(word, stdout);
    std::fputs(text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Whole lines as they come; the end of the input, or a failed read, ends the program.
class Commands : public QObject {
  public:
    explicit Commands(WebPageView* view)
        : view_(view), input_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&input_, &QSocketNotifier::activated, this, [this] { read(); });
    }

  private:
    void read() {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(chunk, got);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            view_->navigate(QUrl::fromEncoded(pending_.left(end)).toLocalFile());
            // Shown only with its first page: a window shown before its engine's view would be
            // made anew for the engine's drawing, and then the engine draws nothing in it. A
            // window standing alone that the user closed comes back with the next page.
            view_->show();
            pending_.remove(0, end + 1);
        }
    }

    WebPageView* view_;
    QSocketNotifier input_;
    QByteArray pending_;
};

// The window's native id, told when the window is made and whenever it is made anew.
class WindowId : public QObject {
  public:
    explicit WindowId(QWidget* window) : window_(window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WinIdChange && window_->internalWinId())
            tell(protocol::kWindow, QString::number(window_->internalWinId()));
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

// A window that stands alone opens at a size that shows a page's text at its ease.
constexpr int kStandaloneWidth = 800;
constexpr int kStandaloneHeight = 600;

// Held in the viewer's page area, the window must not show itself first on the screen: no
// frame, no window manager, out of sight until the viewer takes it.
void prepareForViewer(QWidget* window) {
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    constexpr int kOutOfSight = -10000;
    window->move(kOutOfSight, kOutOfSight);
}

}  // namespace

int main(int argc, char** argv) {
    // The engine's sandbox refuses to run as root; ordinary users keep it.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Linked into this program, the engine sets up the graphics context that its views share
    // before the application object is made, as it needs.
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) QCoreApplication::setApplicationName(arguments[1]);
    // Only the viewer ends the program: closing a window that stands alone merely hides it.
    QApplication::setQuitOnLastWindowClosed(false);

    WebPageView view;
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String(protocol::kZoom)))
            view.setZoomFactor(argument.mid(qstrlen(protocol::kZoom)).toDouble());
    if (arguments.contains(QLatin1String(protocol::kEmbedded)))
        prepareForViewer(&view);
    else
        view.resize(kStandaloneWidth, kStandaloneHeight);
    QObject::connect(&view, &WebPageView::titleChanged,
                     [](const QString& title) { tell(protocol::kTitle, title); });
    WindowId windowId(&view);
    Commands commands(&view);
    return QApplication::exec();
}
