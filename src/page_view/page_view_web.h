#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

class QWebEnginePage;

// The local file that a page's link, picture or style names, found without regard to the case
// of its name; any other address, and a file that exists as written, stay as they are.
QUrl caseBlindUrl(const QUrl& url);

// The page program's window: theory pages shown by the web engine.
class WebPageView : public QWebEngineView {
    Q_OBJECT

  public:
    explicit WebPageView(QWidget* parent = nullptr);
    // Shows the page of a local file, given by its full path.
    void navigate(const QString& path);

  private:
    QWebEnginePage* page_ = nullptr;
};
