#pragma once

#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

#include "item_analysis/question_texts.h"
#include "store/attempts.h"

// Which questions work: the figures of each question and of the whole test over the answers of
// a set of results. A figure that the answers do not determine (one run, no spread) is nothing.
namespace analysis {

struct QuestionFigures {
    qint64 qid = 0;
    qint32 number = 0;
    QString text;
    int shown = 0;  // runs that drew it
    // In % of the question's largest answer value: the mean points and their sample SD.
    std::optional<double> facility;
    std::optional<double> sd;
    // 100 × the correlation of its points with the rest of the run's total, and 100 × their
    // covariance over the largest the two columns could have.
    std::optional<double> discrimination;
    std::optional<double> efficiency;
    std::vector<int> chosen;  // runs that chose each variant, in the runner's order
    int unanswered = 0;       // time-outs

    // A question that rewards the weaker learners, or that nearly everyone or no one gets.
    bool doubtful() const;
};

struct TestFigures {
    int results = 0;
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> sd;
    std::optional<double> skewness;
    std::optional<double> kurtosis;  // excess
    std::optional<double> alpha;     // Cronbach's, in %
    std::optional<double> errorRatio;
    std::optional<double> standardError;
};

struct ItemAnalysis {
    std::vector<QuestionFigures> questions;  // by number, then by question key
    TestFigures test;
    int withoutAnswers = 0;  // results recorded before answers were kept: left out
    int mostVariants = 0;
};

// Numbers the keys 0, 1, ... in the order they first come: small ones by place, the others by
// hash.
class KeyNumbering {
  public:
    // The key's number, and whether it is new.
    std::pair<int, bool> number(qint64 key);
    int size() const { return count_; }

  private:
    std::vector<int> small_;  // -1 where none yet
    std::unordered_map<qint64, int> large_;
    int count_ = 0;
};

// Gathers the answers of the results to analyse, then computes. An answer costs no lookup by
// hash: the answers of a result come one after another, and question keys are mostly small.
class AnswerCollector {
  public:
    explicit AnswerCollector(const QuestionTexts& texts) : texts_(texts) {}

    // A result to analyse, before its answers.
    void addResult(qint64 resultId);
    // An answer of some result; one of a result not added is passed over.
    void addAnswer(const store::AttemptScore& answer);
    ItemAnalysis analyse() const;

  private:
    struct Answer {
        int run;
        int question;
        qint32 ball;
    };
    // What the answers tell of one question before the runs' totals are known.
    struct Question {
        qint64 qid = 0;
        qint32 number = 0;
        const QuestionText* text = nullptr;  // none for a question deleted since
        std::vector<int> chosen;             // per variant of the text
        int unanswered = 0;
        double sum = 0;
        double squares = 0;
    };
    int runIndex(qint64 resultId);
    int questionIndex(qint64 qid, qint32 number);
    static void countChoice(Question& question, const std::optional<qint64>& aid);
    void addToNumber(qint32 number, qint32 ball);
    ItemAnalysis figuresOfQuestions() const;
    double itemVariances(double runs) const;

    const QuestionTexts& texts_;
    std::unordered_map<qint64, int> runs_;
    std::optional<qint64> lastResult_;
    int lastRun_ = -1;
    KeyNumbering questionKeys_;
    std::vector<Question> questions_;
    // Each question number's points and their squares over the runs, for the item variances.
    KeyNumbering numberKeys_;
    std::vector<std::pair<double, double>> numberSums_;
    std::vector<Answer> answers_;
};

}  // namespace analysis
