/*
 * Estimates with one query how far this computer's clock stands from the server's, then shifts
 * moments by that difference so that runs timed on different computers share one time scale.
 */
#include "result_server/server_clock.h"

#include "result_server/libpq.h"
#include "result_server/server_schema.h"

namespace store::server {

ServerClock readServerClock(ServerLink& link) {
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    PGresult* result = link.exec(
        "SELECT (extract(epoch FROM pg_catalog.clock_timestamp()) * 1000)::bigint, "
        "pg_catalog.current_setting('TimeZone'), EXISTS (SELECT FROM pg_catalog.pg_attribute "
        "WHERE attrelid = pg_catalog.to_regclass($1) AND attname = $2 AND NOT attisdropped)",
        {kResultsTable.toUtf8(), kPcTimeColumn.toUtf8()});
    const qint64 answeredAt = QDateTime::currentMSecsSinceEpoch();
    ServerClock clock;
    const qint64 serverAt = QByteArray(libpq().getvalue(result, 0, 0)).toLongLong();
    // The server is taken to read its clock halfway through the round trip: sent at 1000, answered
    // at 1200 and a server reading of 900 give 1100 - 900 = 200 ms ahead.
    clock.aheadMs = sentAt + (answeredAt - sentAt) / 2 - serverAt;
    // A zone Qt does not know (a POSIX rule) leaves this computer's own.
    if (const QTimeZone zone(libpq().getvalue(result, 0, 1)); zone.isValid()) clock.zone = zone;
    clock.keepsPcTime = QByteArray(libpq().getvalue(result, 0, 2)) == "t";
    libpq().clear(result);
    return clock;
}

QDateTime onServerClock(const QDateTime& moment, const ServerClock& clock) {
    return QDateTime::fromMSecsSinceEpoch(moment.toMSecsSinceEpoch() - clock.aheadMs, clock.zone);
}

}  // namespace store::server
