/*
 * Carries the counts of unsent results from a lab PC to the server and back to the teacher as
 * text. reportWaiting works on a link its caller already holds, while waitingPcs opens its own
 * with the teacher's address. waitingText only formats the rows it is given and asks the server
 * nothing.
 */
#include "result_server/waiting_pcs.h"

#include <QStringList>

#include "result_server/libpq.h"
#include "result_server/server_schema.h"

namespace store::server {

void reportWaiting(ServerLink& link, const QString& host, int waiting, int refused,
                   const QString& reason) {
    // to_regproc yields NULL instead of an error when the name is not found, so an older server
    // answers "f" and the report is quietly dropped. It is also NULL for an overloaded name, so a
    // second function called the same would silence the reports.
    PGresult* found =
        link.exec("SELECT pg_catalog.to_regproc($1) IS NOT NULL", {kReportWaiting.toUtf8()});
    const bool known = QByteArray(libpq().getvalue(found, 0, 0)) == "t";
    libpq().clear(found);
    if (!known) return;
    // The server keeps one row per host, so these counts replace the PC's last ones; sending 0 and
    // 0 takes it off the teacher's list.
    link.run(
        "SELECT " + kReportWaiting.toUtf8() + "($1, $2, $3, $4)",
        {host.toUtf8(), QByteArray::number(waiting), QByteArray::number(refused), reason.toUtf8()});
}

std::vector<WaitingPc> waitingPcs(const ServerAddress& teacher) {
    ServerLink link(teacher);
    // The time travels as milliseconds since the epoch, so reading it does not depend on the
    // server's date format or time zone.
    PGresult* rows = link.exec(
        "SELECT host, login, waiting, refused, reason, "
        "(extract(epoch FROM reported) * 1000)::bigint FROM " +
        kWaitingTable.toUtf8() + " WHERE waiting > 0 OR refused > 0 ORDER BY host");
    std::vector<WaitingPc> pcs;
    const auto text = [rows](int row, int column) {
        return QString::fromUtf8(libpq().getvalue(rows, row, column));
    };
    for (int row = 0; row < libpq().ntuples(rows); ++row)
        pcs.push_back({text(row, 0), text(row, 1), text(row, 2).toInt(), text(row, 3).toInt(),
                       text(row, 4), QDateTime::fromMSecsSinceEpoch(text(row, 5).toLongLong())});
    // Every value has been copied into a QString or a number by now; getvalue's pointers die with
    // the result.
    libpq().clear(rows);
    return pcs;
}

QString waitingText(const std::vector<WaitingPc>& pcs) {
    if (pcs.empty())
        return QStringLiteral(
            "Ни один компьютер класса не сообщал о результатах, ждущих отправки "
            "на сервер.");
    QStringList lines{QStringLiteral("Результаты на компьютерах класса, не попавшие на сервер:")};
    for (const WaitingPc& pc : pcs) {
        QString line =
            QStringLiteral(
                "«%1» (вход %2): ждут отправки %3, не приняты сервером %4; "
                "сообщено %5")
                .arg(pc.host, pc.login)
                .arg(pc.waiting)
                .arg(pc.refused)
                .arg(pc.reported.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        // Added after the substitutions, so a percent sign in the reason is not taken for a
        // placeholder.
        if (!pc.reason.isEmpty()) line += QStringLiteral(". ") + pc.reason;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace store::server
