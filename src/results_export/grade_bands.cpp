/*
 * Loads the grade bands of a test and finds the one a score belongs to. The constructor sorts the
 * bands by bound, and bandFor needs that order for its binary search.
 */
#include "results_export/grade_bands.h"

#include <algorithm>

#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

namespace results {

namespace {

// Stops at either CR or LF; a text that begins with a line break gives an empty title.
QString firstLine(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    return text.left(end).trimmed();
}

}  // namespace

GradeBands::GradeBands(std::vector<GradeBand> bands) : bands_(std::move(bands)) {
    std::sort(bands_.begin(), bands_.end(),
              [](const GradeBand& a, const GradeBand& b) { return a.bound < b.bound; });
    for (GradeBand& band : bands_) band.title = firstLine(band.text);
}

GradeBands GradeBands::read(const QString& testFolder) {
    store::Table table(store::kGradeTable);
    table.SetDatabaseName(testFolder);
    table.open();
    std::vector<GradeBand> bands;
    for (table.first(); !table.eof(); table.next())
        bands.push_back({table.fieldByName(store::GradeSchema::kBall).asInteger(),
                         table.fieldByName(store::GradeSchema::kText).asString(), QString()});
    return GradeBands(std::move(bands));
}

const GradeBand* GradeBands::bandFor(qint32 score) const {
    // With bounds 10 and 20, a score of 10 gets the first band, 11 the second and 21 none. The
    // pointer leads into bands_, so it must not outlive this object.
    const auto band = std::lower_bound(
        bands_.begin(), bands_.end(), score,
        [](const GradeBand& candidate, qint32 value) { return candidate.bound < value; });
    return band == bands_.end() ? nullptr : &*band;
}

}  // namespace results
