#pragma once

#include "result_server/server_link.h"

namespace store::server {

// Makes the results table, an index for each order of the results window, the published tests
// and the two roles with their rights: learners may only run published tests through the
// server's functions, teachers read and delete results and publish and withdraw tests. Safe to
// run again on a server set up before, and brings one of an earlier version up to date. Needs
// the rights of the database's owner.
void initServer(const ServerAddress& administrator);

// Makes (or renews) the login of one lab PC: a member of the learner role with its own
// password and at most `connections` connections at once, so that a learner who changes the
// password or holds every connection locks out that PC, not the lab. Returns the password,
// which the server holds only as a SCRAM verifier. Refuses a role that is not a PC's login.
QString addLabPc(const ServerAddress& administrator, const QString& name, int connections);

// Whether a name can be a PC's login: small Latin letters, digits and "_", as the server keeps
// names without quotes.
bool isLoginName(const QString& name);

}  // namespace store::server
