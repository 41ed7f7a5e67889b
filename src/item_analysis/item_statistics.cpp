#include "item_analysis/item_statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace analysis {
namespace {

constexpr double kPercent = 100;
constexpr double kEasiest = 95;
constexpr double kHardest = 5;

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// The sample covariance (n − 1); nothing for fewer than two values.
std::optional<double> covariance(const std::vector<double>& xs, const std::vector<double>& ys) {
    if (xs.size() < 2) return std::nullopt;
    const double mx = mean(xs);
    const double my = mean(ys);
    double sum = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) sum += (xs[i] - mx) * (ys[i] - my);
    return sum / double(xs.size() - 1);
}

std::optional<double> variance(const std::vector<double>& values) {
    return covariance(values, values);
}

std::optional<double> positive(std::optional<double> value) {
    return value && *value > 0 ? value : std::nullopt;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The sample-adjusted skewness and excess kurtosis of the totals.
void setShape(const std::vector<double>& totals, double sd, TestFigures& test) {
    const double n = double(totals.size());
    const double m = *test.mean;
    double cubes = 0;
    double fourths = 0;
    for (const double total : totals) {
        const double z = (total - m) / sd;
        cubes += z * z * z;
        fourths += z * z * z * z;
    }
    if (n >= 3) test.skewness = n / ((n - 1) * (n - 2)) * cubes;
    if (n >= 4)
        test.kurtosis = n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * fourths -
                        3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
}

TestFigures testFigures(const std::vector<double>& totals, double itemVariances, int items) {
    TestFigures test;
    test.results = int(totals.size());
    if (totals.empty()) return test;
    test.mean = mean(totals);
    test.median = median(totals);
    const std::optional<double> totalVariance = positive(variance(totals));
    if (!totalVariance) return test;
    test.sd = std::sqrt(*totalVariance);
    setShape(totals, *test.sd, test);
    if (items < 2) return test;
    test.alpha = kPercent * items / (items - 1) * (1 - itemVariances / *totalVariance);
    test.errorRatio = kPercent * std::sqrt(1 - *test.alpha / kPercent);
    test.standardError = *test.errorRatio * *test.sd / kPercent;
    return test;
}

// Points and the rest of the run's total, for the runs that drew one question.
struct Column {
    std::vector<double> points;
    std::vector<double> rest;
};

// Points and totals are whole numbers within a small range: counted into place rather than
// compared, which a column of 100,000 runs notices.
void sortWholeNumbers(std::vector<double>& values) {
    constexpr double kWidestCounted = 1 << 20;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    if (values.empty() || *high - *low > kWidestCounted)
        return std::sort(values.begin(), values.end());
    const double least = *low;
    std::vector<int> counts(std::size_t(*high - least) + 1, 0);
    for (const double value : values) ++counts[std::size_t(value - least)];
    auto next = values.begin();
    for (std::size_t offset = 0; offset < counts.size(); ++offset)
        next = std::fill_n(next, counts[offset], least + double(offset));
}

void setDiscrimination(Column column, QuestionFigures& figures) {
    const std::optional<double> together = covariance(column.points, column.rest);
    const std::optional<double> pointsVariance = positive(variance(column.points));
    const std::optional<double> restVariance = positive(variance(column.rest));
    if (!together || !pointsVariance || !restVariance) return;
    figures.discrimination = kPercent * *together / std::sqrt(*pointsVariance * *restVariance);
    sortWholeNumbers(column.points);
    sortWholeNumbers(column.rest);
    if (const auto largest = positive(covariance(column.points, column.rest)))
        figures.efficiency = kPercent * *together / *largest;
}

void setFacility(const Column& column, const QuestionText* text, QuestionFigures& figures) {
    const Variant* best = text ? text->best() : nullptr;
    if (!best || best->value <= 0 || column.points.empty()) return;
    const double scale = kPercent / best->value;
    figures.facility = mean(column.points) * scale;
    if (const auto spread = variance(column.points)) figures.sd = std::sqrt(*spread) * scale;
}

}  // namespace

bool QuestionFigures::doubtful() const {
    return (discrimination && *discrimination < 0) ||
           (facility && (*facility > kEasiest || *facility < kHardest));
}

void AnswerCollector::addResult(qint64 resultId) { runs_.emplace(resultId, int(runs_.size())); }

int AnswerCollector::questionIndex(qint64 qid, qint32 number) {
    const auto [found, added] = questions_.emplace(qid, int(qids_.size()));
    if (added) {
        qids_.push_back(qid);
        numbers_.push_back(number);
    }
    return found->second;
}

void AnswerCollector::addAnswer(qint64 resultId, const store::AttemptRow& row) {
    const auto run = runs_.find(resultId);
    if (run == runs_.end()) return;
    int variant = -1;
    if (row.aid) {
        const auto text = texts_.find(row.qid);
        const std::vector<Variant> none;
        const std::vector<Variant>& variants = text == texts_.end() ? none : text->second.variants;
        const auto at = std::find_if(variants.begin(), variants.end(),
                                     [&row](const Variant& v) { return v.aid == *row.aid; });
        variant = int(at - variants.begin());
    }
    answers_.push_back(
        {run->second, questionIndex(row.qid, row.number), variant, row.ball, row.number});
}

ItemAnalysis AnswerCollector::analyse() const {
    ItemAnalysis analysis;
    std::vector<double> totals(runs_.size(), 0);
    std::vector<char> answered(runs_.size(), 0);
    for (const Answer& answer : answers_) {
        totals[std::size_t(answer.run)] += answer.ball;
        answered[std::size_t(answer.run)] = 1;
    }
    std::vector<Column> columns(qids_.size());
    std::vector<std::size_t> shown(qids_.size(), 0);
    for (const Answer& answer : answers_) ++shown[std::size_t(answer.question)];
    for (std::size_t q = 0; q < qids_.size(); ++q) {
        columns[q].points.reserve(shown[q]);
        columns[q].rest.reserve(shown[q]);
    }
    // Sums of each question number's points over the runs, for the item variances.
    std::map<qint32, std::pair<double, double>> byNumber;
    analysis.questions.resize(qids_.size());
    for (std::size_t q = 0; q < qids_.size(); ++q) {
        QuestionFigures& figures = analysis.questions[q];
        figures.qid = qids_[q];
        figures.number = numbers_[q];
        const auto text = texts_.find(qids_[q]);
        if (text != texts_.end()) {
            figures.text = text->second.text;
            figures.chosen.assign(text->second.variants.size(), 0);
        }
    }
    for (const Answer& answer : answers_) {
        Column& column = columns[std::size_t(answer.question)];
        column.points.push_back(answer.ball);
        column.rest.push_back(totals[std::size_t(answer.run)] - answer.ball);
        QuestionFigures& figures = analysis.questions[std::size_t(answer.question)];
        if (answer.variant < 0)
            ++figures.unanswered;
        else if (answer.variant < int(figures.chosen.size()))
            ++figures.chosen[std::size_t(answer.variant)];
        auto& sums = byNumber[answer.number];
        sums.first += answer.ball;
        sums.second += double(answer.ball) * answer.ball;
    }
    std::vector<double> analysed;
    for (std::size_t run = 0; run < totals.size(); ++run)
        if (answered[run]) analysed.push_back(totals[run]);
    analysis.withoutAnswers = int(totals.size() - analysed.size());
    for (std::size_t q = 0; q < qids_.size(); ++q) {
        QuestionFigures& figures = analysis.questions[q];
        figures.shown = int(columns[q].points.size());
        const auto text = texts_.find(qids_[q]);
        setFacility(columns[q], text == texts_.end() ? nullptr : &text->second, figures);
        setDiscrimination(std::move(columns[q]), figures);
        analysis.mostVariants = std::max(analysis.mostVariants, int(figures.chosen.size()));
    }
    // A run that did not draw a number counts 0 for it, as its total does.
    double itemVariances = 0;
    const double n = double(analysed.size());
    if (n > 1)
        for (const auto& [number, sums] : byNumber)
            itemVariances += (sums.second - sums.first * sums.first / n) / (n - 1);
    analysis.test = testFigures(analysed, itemVariances, int(byNumber.size()));
    std::sort(analysis.questions.begin(), analysis.questions.end(),
              [](const QuestionFigures& a, const QuestionFigures& b) {
                  return std::pair(a.number, a.qid) < std::pair(b.number, b.qid);
              });
    return analysis;
}

}  // namespace analysis
