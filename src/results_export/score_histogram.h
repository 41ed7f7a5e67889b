#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "results_export/grade_bands.h"

// The scores of a list of results as bars: one per grade band, or per score (or range of
// scores) when the test has no bands; with their count, mean and median.
namespace results {

struct ScoreBin {
    QString label;
    qint64 lowest;  // the scores the bar counts, both bounds included
    qint64 highest;
    int count = 0;
};

struct ScoreHistogram {
    std::vector<ScoreBin> bins;
    int results = 0;
    double mean = 0;
    double median = 0;
};

// Without bands a bar covers one score, or a range of them when the scores spread wider.
inline constexpr int kMostScoreBars = 40;

ScoreHistogram scoreHistogram(std::vector<qint32> scores, const GradeBands& bands);

// Whole-number ticks from 0 to at least maximum, in steps of 1, 2 or 5 times a power of ten,
// at most about `most` of them.
std::vector<qint64> axisTicks(qint64 maximum, int most);

}  // namespace results
