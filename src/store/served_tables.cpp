/*
 * Holds one replaceable function for the whole process and asks it for connections; while it is
 * empty, connectServed() returns nullptr.
 */
#include "store/served_tables.h"

namespace store {
namespace {

TableServer& tableServer() {
    static TableServer server;
    return server;
}

}  // namespace

TableServer setTableServer(TableServer server) {
    return std::exchange(tableServer(), std::move(server));
}

std::unique_ptr<Connection> connectServed(const QString& folder, const QString& tableName) {
    const TableServer& server = tableServer();
    return server ? server(folder, tableName) : nullptr;
}

}  // namespace store
