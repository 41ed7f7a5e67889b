/*
 * Hands the sorted keys from a worker thread to the owner through a promise and a future. A zero
 * timer or take(), whichever comes first, calls start(), which fills both thread_ and keys_.
 */
#include "store/name_order_build.h"

#include <QTimer>

#include "store/name_order.h"
#include "store/sqlite_file.h"

namespace store {

NameOrderBuild::NameOrderBuild(const QString& path, const QString& table, const QString& column)
    : path_(path), table_(table), column_(column) {
    QTimer::singleShot(0, &startsWith_, [this] { start(); });
}

void NameOrderBuild::start() {
    // A finished thread stays joinable, so the timer firing after take() starts nothing twice.
    if (thread_.joinable()) return;
    std::promise<std::vector<qint64>> promised;
    keys_ = promised.get_future();
    thread_ = std::jthread([path = path_, table = table_, column = column_,
                            promised = std::move(promised)](std::stop_token stop) mutable {
        try {
            sqlite::Connection db(path, sqlite::Connection::Mode::Existing);
            promised.set_value(NameOrder::sortedKeys(db, table, column, stop));
        } catch (...) {
            promised.set_exception(std::current_exception());
        }
    });
}

bool NameOrderBuild::done() const {
    // Before the start keys_ has no shared state to wait on, so thread_ is asked first.
    return thread_.joinable() &&
           keys_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::vector<qint64> NameOrderBuild::take() {
    start();
    return keys_.get();
}

}  // namespace store
