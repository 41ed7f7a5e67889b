/*
 * Turns the stored answers of a set of results into figures for each question and for the whole
 * test. The caller adds a result before its answers, feeds the answers in, then asks for the
 * analysis. Results, questions and question numbers each get dense indexes from 0, so the later
 * passes work on plain vectors instead of maps. The analysis first totals each run, then splits
 * each answer into its points and the rest of that run's total, and derives the statistics from
 * those columns. A figure that lacks data or spread stays unset.
 */
#include "item_analysis/item_statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace analysis {
namespace {

constexpr double kPercent = 100;
constexpr double kEasiest = 95;
constexpr double kHardest = 5;

// Callers make sure the list is not empty; an empty one would divide by zero.
double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// The sample covariance (n − 1); nothing for fewer than two values.
std::optional<double> covariance(const std::vector<double>& xs, const std::vector<double>& ys) {
    // Only the first list's size is tested, so both lists must be equally long and paired by
    // index.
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

// Lets a value through only when it can serve as a divisor: columns without spread have variance 0
// and would otherwise be divided by.
std::optional<double> positive(std::optional<double> value) {
    return value && *value > 0 ? value : std::nullopt;
}

// Works on its own copy, since sorting must not disturb the caller's order. The list may not be
// empty. For 1, 2, 4, 9 half is 2, and the result is (2 + 4) / 2 = 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The sample-adjusted skewness and excess kurtosis of the totals.
void setShape(const std::vector<double>& totals, double sd, TestFigures& test) {
    // Needs the mean already set and a deviation above 0. The divisors below contain n − 2 and n −
    // 3, which is why skewness waits for three totals and kurtosis for four.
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
    // With one run or equal totals only the count, mean and median are given; everything below
    // divides by the deviation or the variance.
    if (!totalVariance) return test;
    test.sd = std::sqrt(*totalVariance);
    setShape(totals, *test.sd, test);
    // The factor items / (items − 1) needs at least two items.
    if (items < 2) return test;
    // With 3 items whose variances sum to 2 and a total variance of 4, alpha is 100 × 3 / 2 × (1 −
    // 2 / 4) = 75. The error ratio is then 100 × √0.25 = 50, and with a deviation of 2 the
    // standard error is 1 point.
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
    // The empty test must come first, because low and high then point at the end and may not be
    // read. A wide range falls back to comparing, so that the table of counts stays bounded.
    if (values.empty() || *high - *low > kWidestCounted)
        return std::sort(values.begin(), values.end());
    const double least = *low;
    // One count per whole value from the least up: 5, 3, 5 gives least 3 and counts 1, 0, 2,
    // written back as 3, 5, 5. Subtracting the least also makes negative values usable as indexes.
    std::vector<int> counts(std::size_t(*high - least) + 1, 0);
    for (const double value : values) ++counts[std::size_t(value - least)];
    auto next = values.begin();
    for (std::size_t offset = 0; offset < counts.size(); ++offset)
        next = std::fill_n(next, counts[offset], least + double(offset));
}

// Takes the column by value because the sorts below destroy the pairing of points and rest. The
// covariance of the real pairs must therefore be taken first.
void setDiscrimination(Column column, QuestionFigures& figures) {
    const std::optional<double> together = covariance(column.points, column.rest);
    const std::optional<double> pointsVariance = positive(variance(column.points));
    const std::optional<double> restVariance = positive(variance(column.rest));
    if (!together || !pointsVariance || !restVariance) return;
    figures.discrimination = kPercent * *together / std::sqrt(*pointsVariance * *restVariance);
    // Pairing both lists in ascending order gives the largest covariance these values allow.
    // Points 0, 1, 2 with rests 0, 4, 2 have covariance 1; sorted, the rests 0, 2, 4 give 2, so
    // the efficiency is 50.
    sortWholeNumbers(column.points);
    sortWholeNumbers(column.rest);
    if (const auto largest = positive(covariance(column.points, column.rest)))
        figures.efficiency = kPercent * *together / *largest;
}

void setFacility(const Column& column, const QuestionText* text, QuestionFigures& figures) {
    const Variant* best = text ? text->best() : nullptr;
    // Without a best variant worth more than 0 there is no full score to take a percentage of.
    if (!best || best->value <= 0 || column.points.empty()) return;
    const double scale = kPercent / best->value;
    figures.facility = mean(column.points) * scale;
    // Zero spread is kept here as a deviation of 0; only a single answer leaves it unset.
    if (const auto spread = variance(column.points)) figures.sd = std::sqrt(*spread) * scale;
}

}  // namespace

bool QuestionFigures::doubtful() const {
    // An unset figure raises no doubt, and a facility of exactly 95 or 5 still passes.
    return (discrimination && *discrimination < 0) ||
           (facility && (*facility > kEasiest || *facility < kHardest));
}

std::pair<int, bool> KeyNumbering::number(qint64 key) {
    constexpr qint64 kSmallKeys = 1 << 16;
    int* slot = nullptr;
    if (key >= 0 && key < kSmallKeys) {
        // New places are filled with -1, so keys that were skipped over still read as not
        // numbered.
        if (std::size_t(key) >= small_.size()) small_.resize(std::size_t(key) + 1, -1);
        slot = &small_[std::size_t(key)];
    } else {
        slot = &large_.try_emplace(key, -1).first->second;
    }
    const bool added = *slot < 0;
    // Keys 7, 3, 7 get 0, 1, 0, and only the first two are reported as new.
    if (added) *slot = count_++;
    return {*slot, added};
}

// A repeated id keeps its first index and leaves the size unchanged, so the indexes stay without
// gaps.
void AnswerCollector::addResult(qint64 resultId) { runs_.emplace(resultId, int(runs_.size())); }

int AnswerCollector::runIndex(qint64 resultId) {
    // A miss is remembered as well, as -1. A result added after its own answer was looked up would
    // thus stay unknown until another id is asked for.
    if (resultId != lastResult_) {
        const auto run = runs_.find(resultId);
        lastResult_ = resultId;
        lastRun_ = run == runs_.end() ? -1 : run->second;
    }
    return lastRun_;
}

int AnswerCollector::questionIndex(qint64 qid, qint32 number) {
    const auto [index, added] = questionKeys_.number(qid);
    // Adding a question exactly when its key is new keeps its place in the list equal to its
    // index. The number is taken from the first answer seen.
    if (added) {
        Question question;
        question.qid = qid;
        question.number = number;
        const auto text = texts_.find(qid);
        if (text != texts_.end()) {
            // Points into the texts held by reference, which must outlive the collector.
            question.text = &text->second;
            question.chosen.assign(text->second.variants.size(), 0);
        }
        questions_.push_back(std::move(question));
    }
    return index;
}

// A chosen variant that the text does not contain is counted nowhere, not even as unanswered.
void AnswerCollector::countChoice(Question& question, const std::optional<qint64>& aid) {
    if (!aid) {
        ++question.unanswered;
        return;
    }
    if (!question.text) return;
    const std::vector<Variant>& variants = question.text->variants;
    for (std::size_t v = 0; v < variants.size(); ++v)
        if (variants[v].aid == *aid) {
            ++question.chosen[v];
            return;
        }
}

void AnswerCollector::addToNumber(qint32 number, qint32 ball) {
    const auto [index, added] = numberKeys_.number(number);
    // Grows together with the numbering, so the index finds the sums of its number.
    if (added) numberSums_.emplace_back(0, 0);
    auto& [sum, squares] = numberSums_[std::size_t(index)];
    sum += ball;
    // Widened before multiplying, so that a large score cannot overflow 32 bits.
    squares += double(ball) * ball;
}

void AnswerCollector::addAnswer(const store::AttemptScore& answer) {
    const int run = runIndex(answer.resultId);
    // Leaving before the question is numbered keeps questions seen only in other results out of
    // the analysis.
    if (run < 0) return;
    const int question = questionIndex(answer.qid, answer.number);
    countChoice(questions_[std::size_t(question)], answer.aid);
    addToNumber(answer.number, answer.ball);
    answers_.push_back({run, question, answer.ball});
}

// Keeps the order of the collected questions, which analyse() relies on to match figures and
// columns by index.
ItemAnalysis AnswerCollector::figuresOfQuestions() const {
    ItemAnalysis analysis;
    analysis.questions.reserve(questions_.size());
    for (const Question& question : questions_) {
        QuestionFigures figures;
        figures.qid = question.qid;
        figures.number = question.number;
        if (question.text) figures.text = question.text->text;
        figures.chosen = question.chosen;
        figures.unanswered = question.unanswered;
        analysis.mostVariants = std::max(analysis.mostVariants, int(figures.chosen.size()));
        analysis.questions.push_back(std::move(figures));
    }
    return analysis;
}

// A run that did not draw a number counts 0 for it, as its total does.
double AnswerCollector::itemVariances(double runs) const {
    double variances = 0;
    // If one run scores 2 on a number and the other never drew it, the sum is 2 and the squares
    // are 4: (4 − 2 × 2 / 2) / 1 = 2, the variance of 2 and 0.
    if (runs > 1)
        for (const auto& [sum, squares] : numberSums_)
            variances += (squares - sum * sum / runs) / (runs - 1);
    return variances;
}

ItemAnalysis AnswerCollector::analyse() const {
    ItemAnalysis analysis = figuresOfQuestions();
    std::vector<double> totals(runs_.size(), 0);
    // Kept apart from the totals, because a run with answers may also total 0.
    std::vector<char> answered(runs_.size(), 0);
    std::vector<std::size_t> shown(questions_.size(), 0);
    for (const Answer& answer : answers_) {
        totals[std::size_t(answer.run)] += answer.ball;
        answered[std::size_t(answer.run)] = 1;
        ++shown[std::size_t(answer.question)];
    }
    std::vector<Column> columns(questions_.size());
    for (std::size_t q = 0; q < questions_.size(); ++q) {
        columns[q].points.reserve(shown[q]);
        columns[q].rest.reserve(shown[q]);
    }
    // A second pass, since the rest of a run is known only once all its answers are totalled.
    // Taking the question's own points out keeps it from correlating with itself.
    for (const Answer& answer : answers_) {
        Column& column = columns[std::size_t(answer.question)];
        column.points.push_back(answer.ball);
        column.rest.push_back(totals[std::size_t(answer.run)] - answer.ball);
    }
    for (std::size_t q = 0; q < questions_.size(); ++q) {
        QuestionFigures& figures = analysis.questions[q];
        figures.shown = int(shown[q]);
        setFacility(columns[q], questions_[q].text, figures);
        setDiscrimination(std::move(columns[q]), figures);
    }
    std::vector<double> analysed;
    analysed.reserve(totals.size());
    for (std::size_t run = 0; run < totals.size(); ++run)
        if (answered[run]) analysed.push_back(totals[run]);
    analysis.withoutAnswers = int(totals.size() - analysed.size());
    analysis.test =
        testFigures(analysed, itemVariances(double(analysed.size())), numberKeys_.size());
    // Sorted last: until here the figures share their index with the questions and columns.
    std::sort(analysis.questions.begin(), analysis.questions.end(),
              [](const QuestionFigures& a, const QuestionFigures& b) {
                  // The key settles the order of different questions that share a number.
                  return std::pair(a.number, a.qid) < std::pair(b.number, b.qid);
              });
    return analysis;
}

}  // namespace analysis
