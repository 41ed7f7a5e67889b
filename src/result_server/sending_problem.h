#pragma once

#include <QString>
#include <QStringList>

#include "result_server/server_link.h"

// Why the results kept on this computer do not reach the server, told in Russian where the
// user looks: at the start of the program, once.
namespace store::server {

// From the connection's failure and what this computer's password file says: a file others
// may read (which libpq then ignores), no line of it for this server and login, or the
// server's own refusal.
QString sendingProblem(const ServerAddress& address, int kept, const QString& failure,
                       bool passwordMissing);

// The results the server refused for their contents, set aside in the keeping file.
QString refusedProblem(const QStringList& refusals, const QString& keepingPath);

// A database whose encoding cannot hold every name a learner types.
QString encodingProblem(const QString& serverEncoding);

}  // namespace store::server
