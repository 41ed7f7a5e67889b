/*
 * Turns the visible records of a result table into lines ready for export, and puts the table's
 * order and filter into words. Column positions are looked up once, at construction, and each pass
 * then asks the table for just the columns it needs. A visitor gets the lines one at a time, so no
 * list of them is built here. Recorded answers are read separately, over the table's connection.
 */
#include "results_export/shown_results.h"

#include <algorithm>
#include <limits>

#include "results_export/stored_moment.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace results {

const QStringList& resultColumnTitles() {
    static const QStringList titles{QStringLiteral("Имя тестируемого"),
                                    QStringLiteral("Дата/Время"), QStringLiteral("Набранные баллы"),
                                    QStringLiteral("Оценка")};
    return titles;
}

// Index names are compared without regard to case; an empty or unknown name counts as the order of
// writing.
QString orderDescription(const QString& indexName) {
    if (indexName.compare(store::ResultSchema::kNameIndex, Qt::CaseInsensitive) == 0)
        return QStringLiteral("по имени");
    if (indexName.compare(store::ResultSchema::kDateTimeIndex, Qt::CaseInsensitive) == 0)
        return QStringLiteral("по дате и времени");
    if (indexName.compare(store::ResultSchema::kBallIndex, Qt::CaseInsensitive) == 0)
        return QStringLiteral("по набранным баллам");
    return QStringLiteral("в порядке записи");
}

QString filterDescription(const store::Table& table) {
    const QString filter = table.Filter();
    // A filter text may be set without being in force, so both are checked.
    if (!table.Filtered() || filter.isEmpty()) return QStringLiteral("все результаты");
    if (filter.startsWith(kLeastBallFilter))
        return QStringLiteral("баллов не меньше ") + filter.mid(kLeastBallFilter.size()).trimmed();
    return filter;
}

// The table is held by reference and must outlive this object. The count is taken here and does
// not follow later changes, whereas order() and filter() ask the table at each call.
ShownResults::ShownResults(const store::Table& table, GradeBands bands, QString testName)
    : table_(table),
      bands_(std::move(bands)),
      testName_(std::move(testName)),
      count_(table.recordCount()),
      id_(table.fieldIndex(store::ResultSchema::kId)),
      name_(table.fieldIndex(store::ResultSchema::kName)),
      moment_(table.fieldIndex(store::ResultSchema::kDateTime)),
      ball_(table.fieldIndex(store::ResultSchema::kBall)) {}

namespace {

// A score beyond 32 bits is held at the nearest bound, as the runner holds the score it adds up.
std::optional<qint32> ballOf(const QVariant& value) {
    // A missing score stays apart from a score of 0: it gets no grade and an empty CSV field.
    if (value.isNull()) return std::nullopt;
    // Clamped before narrowing, so that 3000000000 becomes 2147483647 and does not wrap round to a
    // negative score.
    return qint32(std::clamp<qint64>(value.toLongLong(), std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

}  // namespace

void ShownResults::forEachLine(const std::function<void(const ResultLine&)>& visit) const {
    // The values come in the order of the columns listed here, so the list and the indexes below
    // must change together.
    table_.forEachVisible({id_, name_, moment_, ball_}, [&](const std::vector<QVariant>& values) {
        // Filled by position, so the order of ResultLine's fields matters; momentText and grade
        // start empty and are set below where they apply.
        ResultLine line{values[0].toLongLong(),  values[1].toString(),
                        storedMoment(values[2]), QString(),
                        ballOf(values[3]),       QString()};
        // Keeps a stored text that could not be read as a moment, so the export can still show it.
        // A null leaves both fields empty.
        if (!line.moment && !values[2].isNull()) line.momentText = values[2].toString();
        if (line.ball)
            if (const GradeBand* band = bands_.bandFor(*line.ball)) line.grade = band->title;
        visit(line);
    });
}

// Visits records without a score too, passing nothing for them, so the visitor must handle an
// empty value.
void ShownResults::forEachBall(const std::function<void(std::optional<qint32>)>& visit) const {
    table_.forEachVisible({ball_},
                          [&](const std::vector<QVariant>& values) { visit(ballOf(values[0])); });
}

// Covers the whole attempt table, whatever filter the results are under.
std::vector<qint32> ShownResults::answerNumbers() const {
    std::vector<qint32> numbers;
    // Checked before the query, which names the attempt table directly.
    if (!store::holdsAttempts(table_.connection())) return numbers;
    // Names cannot be bound as SQL parameters, so they are quoted into the text; ORDER BY 1 sorts
    // by the first selected column.
    auto query = table_.connection().query(QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY 1")
                                               .arg(store::sqlite::quoted(store::kAttemptNumber),
                                                    store::sqlite::quoted(store::kAttemptTable)));
    while (query.next()) numbers.push_back(qint32(query.integer(0)));
    return numbers;
}

std::optional<std::vector<store::AttemptRow>> ShownResults::answersOf(qint64 resultId) const {
    return store::attemptOf(table_.connection(), resultId);
}

QString ShownResults::order() const { return orderDescription(table_.IndexName()); }

QString ShownResults::filter() const { return filterDescription(table_); }

}  // namespace results
