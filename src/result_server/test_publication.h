#pragma once

#include <QString>

#include "result_server/published_tests.h"

// A test folder on its way to the server: its four tables read as they stand.
namespace store::server {

// The test in the folder, named as the folder is; fails with EDatabaseError naming a table that
// cannot be read.
PublishedTest readTestFolder(const QString& folder);

// Reads the folder and publishes it as a new version; the version's number.
qint64 publishFolder(const ServerAddress& teacher, const QString& folder);

}  // namespace store::server
