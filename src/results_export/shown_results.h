#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "results_export/grade_bands.h"
#include "store/attempts.h"
#include "store/date_time_text.h"
#include "store/schema.h"

namespace store {
class Table;
}

// The results a results table shows, in its order and under its filter, as the lines that
// leave the program: name, date and time, score and the grade the score falls into.
namespace results {

struct ResultLine {
    qint64 id = 0;
    QString name;
    std::optional<store::DateTimeValue> moment;
    QString momentText;  // a stored date and time of no form a moment is read from, as it is
    std::optional<qint32> ball;
    QString grade;  // the title of the score's band; empty when no band fits
};

// The filter of the results window and of the export command before their least score:
// filterDescription tells a filter in words only when it begins so.
inline const QString kLeastBallFilter = store::ResultSchema::kBall + QStringLiteral(" >=");

// The column titles of an exported or printed list, as the results grid names them.
const QStringList& resultColumnTitles();

// The order of the results by the table's index name, in words: "по имени" and the like.
QString orderDescription(const QString& indexName);
// The filter in force, in words: "все результаты" or "баллов не меньше 5".
QString filterDescription(const store::Table& table);

// Reads the visible records of an open result table in one pass, so that the table's current
// record, which the grid follows, does not move, and a large table in an order no index serves
// is sorted once.
class ShownResults {
  public:
    ShownResults(const store::Table& table, GradeBands bands, QString testName);

    int count() const { return count_; }
    void forEachLine(const std::function<void(const ResultLine&)>& visit) const;
    // Only the scores, for a picture of many results.
    void forEachBall(const std::function<void(std::optional<qint32>)>& visit) const;

    // The question numbers that recorded answers have, ascending; empty when none were kept.
    std::vector<qint32> answerNumbers() const;
    // The answers of one result, nothing when none were recorded.
    std::optional<std::vector<store::AttemptRow>> answersOf(qint64 resultId) const;

    const QString& testName() const { return testName_; }
    const GradeBands& bands() const { return bands_; }
    QString order() const;
    QString filter() const;

  private:
    const store::Table& table_;
    GradeBands bands_;
    QString testName_;
    int count_;
    int id_;
    int name_;
    int moment_;
    int ball_;
};

}  // namespace results
