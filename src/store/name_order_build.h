#pragma once

#include <QObject>
#include <QString>
#include <future>
#include <thread>
#include <vector>

namespace store {

// The keys of a table file in the order of the names in one of its columns
// (NameOrder::sortedKeys), read and sorted by a thread of its own on a connection of its own,
// while the table shows what it can without them. The thread starts when the thread that asked
// goes back to its events, once the screen it was showing is read, or when the keys are taken
// first. Destroyed before it is done, it stops the thread and waits for it.
class NameOrderBuild {
  public:
    NameOrderBuild(const QString& path, const QString& table, const QString& column);
    NameOrderBuild(const NameOrderBuild&) = delete;
    NameOrderBuild& operator=(const NameOrderBuild&) = delete;

    bool done() const;
    // Waits until it is done; the thread's error is thrown here.
    std::vector<qint64> take();

  private:
    void start();

    QString path_;
    QString table_;
    QString column_;
    std::future<std::vector<qint64>> keys_;
    QObject startsWith_;   // the start waiting for the events, dropped with the build
    std::jthread thread_;  // last: stopped and joined first
};

}  // namespace store
