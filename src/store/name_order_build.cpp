#include "store/name_order_build.h"

#include "store/name_order.h"
#include "store/sqlite_file.h"

namespace store {

NameOrderBuild::NameOrderBuild(const QString& path, const QString& table, const QString& column) {
    std::promise<std::vector<qint64>> promised;
    keys_ = promised.get_future();
    thread_ = std::jthread(
        [path, table, column, promised = std::move(promised)](std::stop_token stop) mutable {
            try {
                sqlite::Connection db(path, sqlite::Connection::Mode::Existing);
                promised.set_value(NameOrder::sortedKeys(db, table, column, stop));
            } catch (...) {
                promised.set_exception(std::current_exception());
            }
        });
}

bool NameOrderBuild::done() const {
    return keys_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::vector<qint64> NameOrderBuild::take() { return keys_.get(); }

}  // namespace store
