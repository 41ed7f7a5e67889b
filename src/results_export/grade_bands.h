#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// The grade bands of a test, looked up the way grading picks a band: a score belongs to the band
// with the smallest bound not below it.
namespace results {

struct GradeBand {
    qint32 bound = 0;  // the highest score that still falls in the band
    QString text;      // the text a learner is shown, lines separated by CR LF
    QString title;     // its first line, which names the grade in lists and pictures
};

class GradeBands {
  public:
    GradeBands() = default;
    // Orders the bands and gives each the title of its text.
    explicit GradeBands(std::vector<GradeBand> bands);
    // The bands of Verify.db in the test folder, read through the table layer.
    static GradeBands read(const QString& testFolder);

    // The band the score falls into, or nullptr when every bound is below it.
    const GradeBand* bandFor(qint32 score) const;
    // In ascending order of their bounds.
    const std::vector<GradeBand>& bands() const { return bands_; }
    bool isEmpty() const { return bands_.empty(); }

  private:
    std::vector<GradeBand> bands_;
};

}  // namespace results
