#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>
#include <vector>

namespace store {

class Connection;

// Keys of a table file that take long to read (every record's in the order of names, the
// visible ones of a filter), read by a thread of its own on a connection of its own while the
// table shows what it can without them. The thread starts when the thread that asked goes back
// to its events, once the screen it was showing is read, or when the keys are taken first.
// Destroyed before it is done, it stops the thread and waits for it.
class KeysInBackground {
  public:
    // Reads the keys; a stop asked for may end it with any exception, which nobody sees.
    using Reader = std::function<std::vector<qint64>(Connection& db, const std::stop_token& stop)>;
    KeysInBackground(const QString& path, Reader reader);
    KeysInBackground(const KeysInBackground&) = delete;
    KeysInBackground& operator=(const KeysInBackground&) = delete;

    bool done() const;
    // Waits until it is done; the thread's error is thrown here.
    std::vector<qint64> take();

  private:
    void start();

    QString path_;
    Reader reader_;
    std::future<std::vector<qint64>> keys_;
    QObject startsWith_;   // the start waiting for the events, dropped with the reading
    std::jthread thread_;  // last: stopped and joined first
};

}  // namespace store
