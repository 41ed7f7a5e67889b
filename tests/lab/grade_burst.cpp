// One lab computer grading a burst of results: grade_burst CONNECTION TEST PREFIX COUNT.
// Prints how many results it still keeps at the end; with COUNT 0 it only sends those (as the
// program does at its start).
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "result_server/result_delivery.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) return 2;
    const store::server::ServerAddress server{arguments[1], QString(), QString()};
    const int count = arguments[4].toInt();
    if (count == 0) store::server::sendKept(server);
    for (int i = 0; i < count; ++i)
        store::server::deliver(
            server, store::server::gradedResult(arguments[2], arguments[3] + QString::number(i),
                                                QDateTime::currentDateTime(), i % 100));
    std::printf("%d\n", store::server::keptCount());
    return 0;
}
