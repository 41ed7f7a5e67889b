#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "store/layout.h"
#include "store/table.h"

// Results appended to the user.db of a test folder in the data root, as grading appends them.
struct RecordedResult {
    QString name;
    QString time;  // as stored: yyyy-MM-dd HH:mm:ss
    std::optional<int> ball;
};

inline void recordResults(const QString& testName, const std::vector<RecordedResult>& results) {
    store::Table table(store::kResultTable);
    table.SetDatabaseName(store::testFolder(testName));
    table.open();
    for (const RecordedResult& result : results) {
        table.insert();
        table.fieldByName(QStringLiteral("Name")).setAsString(result.name);
        table.fieldByName(QStringLiteral("DT"))
            .setAsDateTime(QDateTime::fromString(result.time, store::kStoredDateTimeFormat));
        if (result.ball) table.fieldByName(QStringLiteral("Ball")).setAsInteger(*result.ball);
        table.post();
    }
}
