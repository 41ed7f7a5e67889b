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
    table.Open();
    for (const RecordedResult& result : results) {
        table.Insert();
        table.FieldByName(QStringLiteral("Name")).SetAsString(result.name);
        table.FieldByName(QStringLiteral("DT"))
            .SetAsDateTime(QDateTime::fromString(result.time, store::kStoredDateTimeFormat));
        if (result.ball) table.FieldByName(QStringLiteral("Ball")).SetAsInteger(*result.ball);
        table.Post();
    }
}
