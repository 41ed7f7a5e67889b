#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "store/connection.h"

// Tables that an engine other than the test folder's files serves (the results of a lab on a
// database server). The windows open them as any table; only the connection differs.
namespace store {

// A connection to the engine that serves the table of this location and file name, or nullptr
// when the file there serves it.
using TableServer =
    std::function<std::unique_ptr<Connection>(const QString& folder, const QString& tableName)>;

// Replaces the server in use (an empty one leaves every table to its file); returns the
// previous one.
TableServer setTableServer(TableServer server);

std::unique_ptr<Connection> connectServed(const QString& folder, const QString& tableName);

}  // namespace store
