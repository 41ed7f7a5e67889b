#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEnginePage;
class QWebEngineView;

// The local file that a page's link, picture or style names, found without regard to the case
// of its name; any other address, and a file that exists as written, stay as they are.
QUrl caseBlindUrl(const QUrl& url);

// Where the theory viewer shows its pages.
class PageView {
  public:
    virtual ~PageView() = default;
    // Shows the page of a local file, given by its full path.
    virtual void navigate(const QString& path) = 0;
};

// Pages shown by the web engine. The engine is made at the first navigation, so that the rest
// of the program does not pay for it at start-up.
class WebPageView : public QWidget, public PageView {
    Q_OBJECT

  public:
    explicit WebPageView(QWidget* parent = nullptr);
    void navigate(const QString& path) override;
    // The engine's view; none before the first navigation.
    QWebEngineView* engine() const { return engine_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QWebEngineView* engine_ = nullptr;
    QWebEnginePage* page_ = nullptr;
};
