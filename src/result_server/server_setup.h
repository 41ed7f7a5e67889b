#pragma once

#include "result_server/server_link.h"

namespace store::server {

// Makes the results table, an index for each order of the results window and the two roles
// with their rights: learners may only add results, teachers may read and delete them. Safe to
// run again on a server set up before. Needs the rights of the database's owner.
void initServer(const ServerAddress& administrator);

}  // namespace store::server
