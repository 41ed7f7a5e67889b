#include "page_view/page_view_web.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include "os/os.h"

namespace {

// What a page asks of local files. Theory pages written where file names ignore case refer to
// "fig.PNG" for a file "Fig.png": every request for a local file is sent on to the file of that
// name in any letter case. Only regular files and folders are handed to the engine: reading a
// pipe or a device that a page names would wait for good.
class LocalFiles : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl found = caseBlindUrl(info.requestUrl());
        if (found.isLocalFile() && !mayOpen(found.toLocalFile()))
            info.block(true);
        else if (found != info.requestUrl())
            info.redirect(found);
    }

    // Nothing at all is the engine's own "not found"; a file or a folder it reads at once.
    static bool mayOpen(const QString& path) {
        const QFileInfo file(path);
        return !file.exists() || file.isFile() || file.isDir();
    }
};

QString missingPage(const QString& path) {
    return QStringLiteral(
               "<html><head><meta charset='utf-8'><title>%1</title></head><body><p>%1</p>"
               "</body></html>")
        .arg(QStringLiteral("Страница «%1» не найдена.").arg(path).toHtmlEscaped());
}

// A page that keeps asking is silenced after this many boxes.
constexpr int kDialogsPerPage = 3;

// The boxes of a page's alert, confirm and prompt hold up only the page: they are not modal, so
// the page's links stay usable, and leaving the page closes the box as cancelled. A page that
// keeps asking gets no further box after its third.
class TheoryPage : public QWebEnginePage {
  public:
    TheoryPage(QWidget* view, QObject* parent) : QWebEnginePage(parent), view_(view) {
        setUrlRequestInterceptor(new LocalFiles(this));
        connect(this, &QWebEnginePage::loadStarted, this, [this] {
            endDialog();
            dialogsShown_ = 0;
        });
    }

  protected:
    void javaScriptAlert(const QUrl&, const QString& message) override {
        if (mayAsk()) ask(messageBox(message, QMessageBox::Ok));
    }

    bool javaScriptConfirm(const QUrl&, const QString& message) override {
        return mayAsk() &&
               ask(messageBox(message, QMessageBox::Ok | QMessageBox::Cancel)) == QMessageBox::Ok;
    }

    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& value,
                          QString* result) override {
        if (!mayAsk()) return false;
        auto* box = new QInputDialog(view_);
        box->setLabelText(message);
        box->setTextValue(value);
        if (ask(box) != QDialog::Accepted) return false;
        *result = box->textValue();
        return true;
    }

  private:
    bool mayAsk() { return ++dialogsShown_ <= kDialogsPerPage; }

    QMessageBox* messageBox(const QString& message, QMessageBox::StandardButtons buttons) {
        return new QMessageBox(QMessageBox::NoIcon, QString(), message, buttons, view_);
    }

    // Shows the box and waits for it without blocking the other windows; the box's result: the
    // button of a message box, accepted or rejected for the prompt.
    int ask(QDialog* box) {
        box->setWindowTitle(QCoreApplication::applicationName());
        box->setWindowModality(Qt::NonModal);
        QEventLoop answered;
        connect(box, &QDialog::finished, &answered, &QEventLoop::quit);
        open_ = box;
        box->show();
        answered.exec();
        const int result = box->result();
        box->deleteLater();
        return result;
    }

    void endDialog() {
        if (open_) open_->reject();
    }

    QWidget* view_;
    QPointer<QDialog> open_;
    int dialogsShown_ = 0;
};

}  // namespace

QUrl caseBlindUrl(const QUrl& url) {
    if (!url.isLocalFile()) return url;
    const QString path = url.toLocalFile();
    if (QFileInfo::exists(path)) return url;
    const QString found = os::resolve(path);
    if (found == path || !QFileInfo::exists(found)) return url;
    QUrl redirected = QUrl::fromLocalFile(found);
    redirected.setQuery(url.query());
    redirected.setFragment(url.fragment());
    return redirected;
}

WebPageView::WebPageView(QWidget* parent) : QWebEngineView(parent) {}

void WebPageView::navigate(const QString& path) {
    // Every page comes in a page object of its own: a page still busy with a script, such as
    // one that keeps asking after it was silenced, would never let the next one in.
    if (page_) page_->deleteLater();
    page_ = new TheoryPage(this, this);
    setPage(page_);
    // A missing page, and anything under its name that is no file, is told in the page's place.
    const QUrl page = caseBlindUrl(QUrl::fromLocalFile(path));
    if (QFileInfo(page.toLocalFile()).isFile())
        page_->load(page);
    else
        page_->setHtml(missingPage(path));
}
