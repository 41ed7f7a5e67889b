#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "platform_core/error.h"
#include "store/schema.h"

// A question bank as a file holds it, before its questions become records of a test: each
// question with its number's place, the scale its file gives and every answer's share of the
// full points.
namespace bank {

enum class Format { MoodleXml, Gift, Aiken };

// An answer as the file gives it: its text and its share of a fully correct answer in percent
// (negative for a wrong one).
struct Choice {
    QString text;
    double percent = 0;
};

struct FileQuestion {
    int line = 0;  // where the question starts in its file
    // The points of a fully correct answer, when the file gives them.
    std::optional<double> scale;
    QString text;
    QImage picture;
    std::vector<Choice> choices;
    // Which number of the file the question takes, counted from 0 in file order.
    int group = 0;
};

// A question of the file that has no place in a test, and why.
struct Skipped {
    int line = 0;
    QString reason;
};

// What a reader found, in file order: categories, questions, and questions it skipped.
class Entries {
  public:
    void enterCategory(const QString& path) { log_.push_back({Kind::Category, path, {}}); }
    void add(FileQuestion question) {
        log_.push_back({Kind::Question, QString(), std::move(question)});
    }
    void skip(int line, const QString& reason) {
        log_.push_back({Kind::Skipped, reason, {}});
        log_.back().question.line = line;
    }

  private:
    friend class FileBank;
    enum class Kind { Category, Question, Skipped };
    struct Entry {
        Kind kind;
        QString text;  // the category's path, or why the question was skipped
        FileQuestion question;
    };
    std::vector<Entry> log_;
};

// What a file holds, in its order. Questions of one category share a number; categories take
// numbers in the order they first appear (an empty one too, so that numbers without questions
// keep their place), and a question outside any category takes a number of its own. A question
// that does not fit a test is skipped with the reason.
class FileBank {
  public:
    // Takes the entries of a file, or of its next part with the number of lines before it.
    void take(Entries&& entries, int linesBefore = 0);
    // From now on the questions kept are handed on to the sink as they come, not held.
    void passTo(std::function<void(FileQuestion&&)> sink) { sink_ = std::move(sink); }

    const std::vector<FileQuestion>& questions() const { return questions_; }
    const std::vector<Skipped>& skipped() const { return skipped_; }

  private:
    void enterCategory(const QString& path);
    void add(FileQuestion question);
    void skip(int line, const QString& reason);

    std::vector<FileQuestion> questions_;
    std::vector<Skipped> skipped_;
    QHash<QString, int> categories_;
    std::optional<int> current_;
    int groups_ = 0;
    std::function<void(FileQuestion&&)> sink_;
};

// A file that cannot be read as a whole; nothing of it is imported.
class EBankFileError : public platform::Error {
  public:
    EBankFileError(int line, const QString& reason);
    int line() const { return line_; }

  private:
    int line_;
};

// A question of a test as its tables hold it.
struct TestAnswer {
    QString text;
    int value = 0;
};

struct TestQuestion {
    int number = 0;
    QString text;
    int seconds = 0;     // 0: no limit
    QByteArray picture;  // the stored value of the picture field
    std::vector<TestAnswer> answers;
};

// The questions of a test in the order a file lists them: by number, then as stored; questions
// numbered below 1, which no learner is shown, are left out and counted.
struct TestBank {
    std::vector<std::vector<const TestQuestion*>> byNumber;  // index 0 holds number 1
    bool closedUp = false;  // the numbers were too large to keep: index 0 holds the smallest
    int unnumbered = 0;

    // The number of the questions at an index, for the name of their category.
    int numberAt(size_t index) const {
        return byNumber[index].empty() ? int(index) + 1 : byNumber[index].front()->number;
    }
};
inline constexpr int kMaxKeptNumber = 10000;
TestBank numbered(const std::vector<TestQuestion>& questions);
// What no question file holds and an export leaves out: time limits, unnumbered questions.
QStringList leftOut(const std::vector<TestQuestion>& questions, const TestBank& bank);

// Limits of a test's tables.
inline constexpr int kMaxChoices = 8;
inline constexpr int kMaxText = store::kTextSize;
// The largest points of a fully correct answer, asked or read.
inline constexpr int kMaxPoints = 1000000;

// The answer's points on a scale: half away from zero.
int pointsOf(double percent, double scale);
// A share in percent as the files write it: at most five decimals, no trailing zeros.
QString percentText(double percent);

// The format named on the command line ("moodle", "gift", "aiken").
std::optional<Format> formatNamed(const QString& name);
// The format of a file by its extension, and by its content where the extension allows two.
std::optional<Format> formatOf(const QString& path, const QByteArray& content);

// Reads a whole file in a format into the bank; throws EBankFileError.
void readBank(const QByteArray& content, Format format, FileBank& bank);

}  // namespace bank
