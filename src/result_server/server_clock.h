#pragma once

#include <QDateTime>
#include <QTimeZone>

#include "result_server/server_link.h"

// Each lab PC's clock and zone may be wrong; the results window orders runs by one clock, the
// server's. A link that delivers results reads the server's clock once, as it opens, and each
// run's moment is moved onto it before it is sent.
namespace store::server {

struct ServerClock {
    // This computer's clock minus the server's, at the link's opening.
    qint64 aheadMs = 0;
    // The zone the server gives times in.
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Whether the server's table keeps the PC's own reading of the time as well (a server set
    // up by an earlier version does not until --init-server runs again).
    bool keepsPcTime = false;
};

// The server's clock and zone as the link finds them; the round trip's time is split evenly.
ServerClock readServerClock(ServerLink& link);

// A run's moment, as this computer measured it, on the server's clock and in its zone.
QDateTime onServerClock(const QDateTime& moment, const ServerClock& clock);

}  // namespace store::server
