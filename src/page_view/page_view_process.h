#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "page_view/page_view.h"

class QProcess;

// Pages shown by the page program (page_view_main.cpp), a process of its own that is started
// at the first page and ended with this view: the web engine cannot be unloaded from a
// process, so only ending the process gives back all that the engine took. Where the windowing
// system lets one program hold another's window, the page program's window fills this view;
// elsewhere it stands alone.
class ProcessPageView : public QWidget, public PageView {
    Q_OBJECT

  public:
    // The page program is the one beside this program unless another is named.
    explicit ProcessPageView(QWidget* parent, const QString& program = besideProgram());
    // Ends the page program and waits for it.
    ~ProcessPageView() override;

    // Starts the page program unless it runs; throws platform::Error naming the page program
    // and the cause when it cannot be started.
    void navigate(const QString& path) override;

    static QString besideProgram();

  Q_SIGNALS:
    // The shown page's title, as the page program tells it.
    void titleChanged(const QString& title);

  private:
    void start();
    void readAnswers();
    void answer(const QByteArray& line);
    void hold(WId window);
    void ended();

    QString program_;
    QProcess* helper_ = nullptr;
    QWidget* held_ = nullptr;
    QByteArray pending_;
};
