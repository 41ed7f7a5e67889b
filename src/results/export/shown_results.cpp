/*
 * Presents the results table in its current order and filter as readable lines and descriptions.
 * The constructor looks up the record count and the column indexes once; line() then reads one
 * position's cells through them and adds the grade from the bands. order() and filter() ask the
 * table at each call, whereas the count stays as it was at construction.
 */
#include "results/export/shown_results.h"

#include "store/table.h"

namespace results {

const QStringList& resultColumnTitles() {
    // In the order line() fills a ResultLine: name, time, points, grade.
    static const QStringList titles{QStringLiteral("Имя тестируемого"),
                                    QStringLiteral("Дата/Время"), QStringLiteral("Набранные баллы"),
                                    QStringLiteral("Оценка")};
    return titles;
}

// Letter case is ignored, and any name not listed here, the empty one included, is described as
// the order of entry.
QString orderDescription(const QString& indexName) {
    if (indexName.compare(QStringLiteral("Nam"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("по имени");
    if (indexName.compare(QStringLiteral("DTA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("по дате и времени");
    if (indexName.compare(QStringLiteral("Bal"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("по набранным баллам");
    return QStringLiteral("в порядке записи");
}

QString filterDescription(const store::Table& table) {
    const QString filter = table.Filter();
    // A filter text that is set but not switched on counts as no filter.
    if (!table.Filtered() || filter.isEmpty()) return QStringLiteral("все результаты");
    // What follows the prefix is taken as the limit: a remainder of " 12" ends the description
    // with "12". Any other filter is shown as written.
    if (filter.startsWith(kLeastBallFilter))
        return QStringLiteral("баллов не меньше ") + filter.mid(kLeastBallFilter.size()).trimmed();
    return filter;
}

ShownResults::ShownResults(const store::Table& table, GradeBands bands, QString testName)
    : table_(table),
      bands_(std::move(bands)),
      testName_(std::move(testName)),
      count_(table.recordCount()),
      name_(table.fieldIndex(QStringLiteral("Name"))),
      moment_(table.fieldIndex(QStringLiteral("DT"))),
      ball_(table.fieldIndex(QStringLiteral("Ball"))) {}

std::optional<qint32> ShownResults::ball(int position) const {
    const QVariant value = table_.valueAt(position, ball_);
    // A missing score stays distinct from a score of 0, which can still earn a grade.
    if (value.isNull()) return std::nullopt;
    return qint32(value.toLongLong());
}

ResultLine ShownResults::line(int position) const {
    ResultLine line{table_.valueAt(position, name_).toString(),
                    store::storedDateTime(table_.valueAt(position, moment_)), ball(position),
                    QString()};
    // The grade stays empty both when there is no score and when no band covers it.
    if (line.ball)
        if (const GradeBand* band = bands_.bandFor(*line.ball)) line.grade = band->title;
    return line;
}

QString ShownResults::order() const { return orderDescription(table_.IndexName()); }

QString ShownResults::filter() const { return filterDescription(table_); }

}  // namespace results
