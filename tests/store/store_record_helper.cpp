// Records one result with many answers into the user.db of a test folder, as grading does, for
// the tests of a process that dies half-way. "whole": prints "recording" and records; the test
// kills it at some moment. "between": the result is posted in the transaction and the process
// kills itself before a single answer is written.
#include <QCoreApplication>
#include <QDateTime>
#include <csignal>
#include <cstdio>

#include "platform_core/error.h"
#include "store/attempts.h"
#include "store/table.h"

namespace {

std::vector<store::AttemptRow> manyAnswers(int count) {
    std::vector<store::AttemptRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back({i + 1, 100 + i, 1000 + i, i % 3, 1});
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    try {
        store::Table results(QStringLiteral("USER.DB"));
        results.SetDatabaseName(folder);
        results.open();
        if (mode == QLatin1String("between")) {
            store::Transaction together(results);
            results.insert();
            results.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("Убит"));
            results.post();
            std::raise(SIGKILL);
        }
        std::printf("recording\n");
        std::fflush(stdout);
        store::recordResult(results, QStringLiteral("Ира"), QDateTime::currentDateTime(), 7,
                            manyAnswers(count));
        std::printf("recorded\n");
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", error.text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
