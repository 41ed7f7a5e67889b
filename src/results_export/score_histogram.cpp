/*
 * Sorts scores into bars and works out their mean and median, and also picks the ticks of an axis.
 * With grade bands the bars follow the bounds; without them the bars are equal ranges of a round
 * width. The scores are sorted first, since the ranges, the counting and the median all rely on
 * that order.
 */
#include "results_export/score_histogram.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace results {
namespace {

const QString kNoGrade = QStringLiteral("без оценки");

// The smallest step of 1, 2 or 5 times a power of ten that covers span in at most `most` steps.
qint64 niceStep(qint64 span, int most) {
    // For a span of 95 and at most 40 steps, 1 covers 40 and 2 covers 80, so 5 is taken. `most`
    // must be above zero, or no step would ever be enough.
    for (qint64 power = 1;; power *= 10)
        for (const qint64 factor : {1, 2, 5})
            if (factor * power * most >= span) return factor * power;
}

// Division rounds towards zero, so a negative value may need one step more: -7 with step 5 gives
// quotient -1, but -5 lies above -7, and the result is -10.
qint64 floorTo(qint64 value, qint64 step) {
    const qint64 quotient = value / step;
    return (quotient * step > value ? quotient - 1 : quotient) * step;
}

// Bounds 10 and 20 give bars up to 10, 11 to 20, and 21 upwards without a grade. A second band
// with bound 10 would get the range 11 to 10, which counts nothing, just as bandFor picks the
// first of equals.
std::vector<ScoreBin> bandBins(const GradeBands& bands) {
    std::vector<ScoreBin> bins;
    qint64 lowest = std::numeric_limits<qint32>::min();
    for (const GradeBand& band : bands.bands()) {
        const QString label =
            band.title.isEmpty() ? QStringLiteral("до %1").arg(band.bound) : band.title;
        bins.push_back({label, lowest, band.bound});
        // In 64 bits, as a bound may be the largest 32-bit number.
        lowest = qint64(band.bound) + 1;
    }
    bins.push_back({kNoGrade, lowest, std::numeric_limits<qint32>::max()});
    return bins;
}

QString rangeLabel(qint64 lowest, qint64 highest) {
    return lowest == highest ? QString::number(lowest)
                             : QStringLiteral("%1–%2").arg(lowest).arg(highest);
}

std::vector<ScoreBin> scoreBins(const std::vector<qint32>& sorted) {
    if (sorted.empty()) return {};
    const qint64 span = qint64(sorted.back()) - sorted.front() + 1;
    const qint64 width = niceStep(span, kMostScoreBars);
    std::vector<ScoreBin> bins;
    // Bars start at multiples of the width, which can add one bar to the limit: scores 1 to 80 get
    // width 2 and 41 bars, from 0–1 to 80–81.
    for (qint64 lowest = floorTo(sorted.front(), width); lowest <= sorted.back(); lowest += width)
        bins.push_back({rangeLabel(lowest, lowest + width - 1), lowest, lowest + width - 1});
    return bins;
}

void count(std::vector<ScoreBin>& bins, const std::vector<qint32>& sorted) {
    for (ScoreBin& bin : bins) {
        const auto from = std::lower_bound(sorted.begin(), sorted.end(), bin.lowest);
        const auto to = std::upper_bound(sorted.begin(), sorted.end(), bin.highest);
        bin.count = int(to - from);
    }
}

// Needs at least one score. The middle two of an even count are averaged as doubles, so their sum
// cannot overflow: 2 and 5 give 3.5.
double median(const std::vector<qint32>& sorted) {
    const size_t middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1) return sorted[middle];
    return (double(sorted[middle - 1]) + sorted[middle]) / 2;
}

}  // namespace

ScoreHistogram scoreHistogram(std::vector<qint32> scores, const GradeBands& bands) {
    std::sort(scores.begin(), scores.end());
    ScoreHistogram histogram;
    histogram.bins = bands.isEmpty() ? scoreBins(scores) : bandBins(bands);
    count(histogram.bins, scores);
    // The bar of scores above every band is drawn only when some are.
    if (!bands.isEmpty() && histogram.bins.back().count == 0) histogram.bins.pop_back();
    histogram.results = int(scores.size());
    // Mean and median stay 0 for an empty list, which has nothing to divide by.
    if (scores.empty()) return histogram;
    histogram.mean = std::accumulate(scores.begin(), scores.end(), 0.0) / double(scores.size());
    histogram.median = median(scores);
    return histogram;
}

// A maximum of 7 with `most` 5 gives step 2 and ticks 0, 2, 4, 6, 8. A maximum of 0 counts as 1,
// so the axis still has a length.
std::vector<qint64> axisTicks(qint64 maximum, int most) {
    const qint64 step = niceStep(std::max<qint64>(maximum, 1), most);
    std::vector<qint64> ticks{0};
    while (ticks.back() < std::max<qint64>(maximum, 1)) ticks.push_back(ticks.back() + step);
    return ticks;
}

}  // namespace results
