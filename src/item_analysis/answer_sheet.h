#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "results_export/cell_grid.h"

namespace store {
class Table;
}

// What one learner answered, question by question, for the teacher.
namespace analysis {

struct AnswerLine {
    qint32 number = 0;
    QString question;
    QString chosen;  // the variant's text, or "время вышло"
    qint32 ball = 0;
    QString best;  // the variant with the most points, empty when the question is gone
    std::optional<qint32> bestBall;
    qint32 sec = 0;
};

struct AnswerSheet {
    QString name;
    QString moment;  // as the results grid shows it
    std::optional<qint32> ball;
    // Nothing for a result recorded before answers were kept.
    std::optional<std::vector<AnswerLine>> lines;
};

// The text every view of the answers shows for a result without them.
inline const QString kNoAnswersRecorded = QStringLiteral("ответы не записаны");

// The column titles of the answers.
const QStringList& answerColumnTitles();

// The current result of the open result table with its answers, named by the questions and
// variants of its test folder.
AnswerSheet readAnswerSheet(store::Table& results);

// The sheet as it is saved: the name, date and score above the answers.
results::CellGrid answerSheetGrid(const AnswerSheet& sheet);

}  // namespace analysis
