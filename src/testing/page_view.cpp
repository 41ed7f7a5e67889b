#include "testing/page_view.h"

#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "shell/os/os.h"

namespace {

// Theory pages written where file names ignore case refer to "fig.PNG" for a file "Fig.png";
// every request for a local file is sent on to the file of that name in any letter case.
class CaseBlindFiles : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl found = caseBlindUrl(info.requestUrl());
        if (found != info.requestUrl()) info.redirect(found);
    }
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

WebPageView::WebPageView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WebPageView::navigate(const QString& path) {
    if (!engine_) {
        engine_ = new QWebEngineView(this);
        engine_->page()->setUrlRequestInterceptor(new CaseBlindFiles(engine_));
        layout()->addWidget(engine_);
    }
    engine_->load(caseBlindUrl(QUrl::fromLocalFile(path)));
}
