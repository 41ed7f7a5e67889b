// Appends results to the user.db of a test folder, one post each, and prints the ID of every
// result as soon as its post has returned: a second program for the tests of sharing and of
// durability.
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "platform_core/error.h"
#include "store/table.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLocal8Bit(argv[2]).toInt();
    try {
        store::Table results(QStringLiteral("USER.DB"));
        results.SetDatabaseName(folder);
        results.open();
        for (int i = 0; i < count; ++i) {
            results.insert();
            results.fieldByName(QStringLiteral("Name"))
                .setAsString(QStringLiteral("Процесс %1").arg(::getpid()));
            results.fieldByName(QStringLiteral("DT")).setAsDateTime(QDateTime::currentDateTime());
            results.fieldByName(QStringLiteral("Ball")).setAsInteger(i);
            results.post();
            std::printf("%d\n", results.fieldByName(QStringLiteral("ID")).asInteger());
            std::fflush(stdout);
        }
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", error.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
