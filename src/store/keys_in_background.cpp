/*
 * Reads keys on a worker thread with its own connection and passes the result or the exception
 * back through a future. The constructor only queues the start; take() starts the thread itself if
 * the event loop has not.
 */
#include "store/keys_in_background.h"

#include <QTimer>

#include "store/sqlite_file.h"

namespace store {

KeysInBackground::KeysInBackground(const QString& path, Reader reader)
    : path_(path), reader_(std::move(reader)) {
    QTimer::singleShot(0, &startsWith_, [this] { start(); });
}

void KeysInBackground::start() {
    if (thread_.joinable()) return;
    std::promise<std::vector<qint64>> promised;
    keys_ = promised.get_future();
    thread_ = std::jthread([path = path_, reader = reader_,
                            promised = std::move(promised)](std::stop_token stop) mutable {
        try {
            sqlite::Connection db(path, sqlite::Connection::Mode::Existing);
            promised.set_value(reader(db, stop));
        } catch (...) {
            promised.set_exception(std::current_exception());
        }
    });
}

bool KeysInBackground::done() const {
    // Before the start keys_ has no shared state to wait on, so joinable() must be tested first.
    return thread_.joinable() &&
           keys_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::vector<qint64> KeysInBackground::take() {
    start();
    return keys_.get();
}

}  // namespace store
