#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "result_server/server_link.h"

// The results a lab PC keeps are on that PC alone: each PC tells the server how many wait
// there and why, whenever it reaches the server with some, so that the teacher sees them.
namespace store::server {

struct WaitingPc {
    QString host;
    QString login;
    int waiting = 0;  // kept, to be sent
    int refused = 0;  // refused by the server for their contents, set aside
    QString reason;
    QDateTime reported;
};

// Tells the server this PC's counts; a server set up by an earlier version, which has no place
// for them, is not told.
void reportWaiting(ServerLink& link, const QString& host, int waiting, int refused,
                   const QString& reason);

// The PCs that last told of results waiting or refused, by host name, as the teacher's role
// reads them; fails with EDatabaseError.
std::vector<WaitingPc> waitingPcs(const ServerAddress& teacher);

// What the teacher is told of them: a line for each PC, or that none told of any.
QString waitingText(const std::vector<WaitingPc>& pcs);

}  // namespace store::server
