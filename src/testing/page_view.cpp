#include "testing/page_view.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

WebPageView::WebPageView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WebPageView::navigate(const QString& path) {
    if (!engine_) {
        engine_ = new QWebEngineView(this);
        layout()->addWidget(engine_);
    }
    engine_->load(QUrl::fromLocalFile(path));
}
