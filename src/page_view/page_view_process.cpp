#include "page_view/page_view_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cerrno>

#include "page_view/page_view_protocol.h"
#include "platform/guarded.h"
#include "platform_core/error.h"
#include "platform_core/system_error.h"

namespace protocol = page_view_protocol;

namespace {

// How long the page program may take to end on its own, letting the engine end its processes,
// before it is killed.
constexpr int kEndMs = 5000;

// Only X11 lets one program hold another program's window inside its own.
bool holdsForeignWindows() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QString shownName(const QString& program) { return QDir::toNativeSeparators(program); }

QString startFailure(const QString& program, const QProcess& helper) {
    const QFileInfo file(program);
    if (!file.exists()) return platform::systemErrorText(ENOENT);
    if (!file.isExecutable()) return platform::systemErrorText(EACCES);
    return helper.errorString();
}

QString endCause(const QProcess& helper) {
    if (helper.exitStatus() == QProcess::CrashExit) return QStringLiteral("завершилась аварийно");
    return QStringLiteral("завершилась с кодом %1").arg(helper.exitCode());
}

}  // namespace

ProcessPageView::ProcessPageView(QWidget* parent, const QString& program)
    : QWidget(parent), program_(program) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ProcessPageView::~ProcessPageView() {
    if (!helper_) return;
    helper_->disconnect(this);
    helper_->closeWriteChannel();
    if (helper_->waitForFinished(kEndMs)) return;
    helper_->kill();
    helper_->waitForFinished();
}

// Built beside the program, installed in the program's private folder (PAGE_VIEW_PROGRAM names
// the file, PAGE_VIEW_INSTALLED the folder from the program's own).
QString ProcessPageView::besideProgram() {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString built = program.filePath(QStringLiteral(PAGE_VIEW_PROGRAM));
    if (QFileInfo::exists(built)) return built;
    return QDir::cleanPath(
        program.filePath(QStringLiteral(PAGE_VIEW_INSTALLED "/" PAGE_VIEW_PROGRAM)));
}

void ProcessPageView::navigate(const QString& path) {
    if (!helper_) start();
    // As an address, any name fits on one line.
    helper_->write(QUrl::fromLocalFile(path).toEncoded() + '\n');
}

void ProcessPageView::start() {
    auto* helper = new QProcess(this);
    QStringList arguments{QCoreApplication::applicationName()};
    if (holdsForeignWindows()) arguments << QLatin1String(protocol::kEmbedded);
    // The engine's own messages go where this program's go.
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A held window scaled by Qt draws nothing from the engine: the page program draws at the
    // screen's own pixels and enlarges the page itself by the viewer's scale.
    if (holdsForeignWindows()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        helper->setProcessEnvironment(environment);
        arguments << QLatin1String(protocol::kZoom) + QString::number(devicePixelRatioF());
    }
    helper->start(program_, arguments);
    if (!helper->waitForStarted()) {
        const QString cause = startFailure(program_, *helper);
        delete helper;
        throw platform::Error(
            QStringLiteral("Не удаётся показать страницы теории: не запускается программа "
                           "просмотра страниц «%1» (%2)")
                .arg(shownName(program_), cause));
    }
    connect(helper, &QProcess::readyReadStandardOutput, this, [this] { readAnswers(); });
    connect(helper, &QProcess::finished, this, [this] { ended(); });
    helper_ = helper;
}

void ProcessPageView::readAnswers() {
    pending_.append(helper_->readAllStandardOutput());
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        answer(pending_.left(end));
        pending_.remove(0, end + 1);
    }
}

void ProcessPageView::answer(const QByteArray& line) {
    if (line.startsWith(protocol::kWindow) && holdsForeignWindows()) {
        bool number = false;
        const WId window = line.mid(qstrlen(protocol::kWindow)).toULongLong(&number);
        if (number) hold(window);
    } else if (line.startsWith(protocol::kTitle)) {
        Q_EMIT titleChanged(QString::fromUtf8(line.mid(qstrlen(protocol::kTitle))));
    }
}

void ProcessPageView::hold(WId window) {
    delete held_;
    held_ = QWidget::createWindowContainer(QWindow::fromWinId(window), this);
    layout()->addWidget(held_);
}

// The page program ended while its pages were still wanted: the learner is told, and the next
// showing starts it again.
void ProcessPageView::ended() {
    const QString text = QStringLiteral("Просмотр страниц теории прервался: программа «%1» %2")
                             .arg(shownName(program_), endCause(*helper_));
    helper_->deleteLater();
    helper_ = nullptr;
    pending_.clear();
    delete held_;
    held_ = nullptr;
    // Told outside the process's signal, so that the box's own loop does not run inside it.
    QTimer::singleShot(0, qApp, [text] { platform::report(platform::Error(text)); });
}
