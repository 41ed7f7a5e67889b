#pragma once

#include <QString>
#include <functional>

#include "store/sqlite_file.h"

// Programs of one user share the keeping file, and each sends at once what no other sends. The
// rows of a table of the file are cut into shares by their row ids; a program sends a share
// only while it holds the share's lock, a byte of a file beside the keeping file, so that no
// lock of the keeping file is held while the server is waited for. The system gives a lock
// back when its program ends, however it ends: the share of a program killed while sending goes
// with the next program that looks for one.
namespace store::server {

// The rows of one table whose row ids lie from first to last.
struct Share {
    qint64 first = 0;
    qint64 last = 0;
};

enum class Kept { Results, Runs };

// Hands `send` each share of the kept results or runs, `size` rows at most, whose lock this
// program takes, and holds the lock meanwhile. Looks again at those that another program held,
// as long as it took one, since a share whose program ended is free again. Fails with whatever
// `send` throws.
void sendFreeShares(sqlite::Connection& db, Kept kept, int size,
                    const std::function<void(const Share&)>& send);

// Rows of the table in no share that another program holds: those that wait for a sending.
int rowsWaiting(sqlite::Connection& db, Kept kept, int size);

}  // namespace store::server
