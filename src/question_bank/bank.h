#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
    // The file lets the learner choose several answers, whose shares add up: such a question
    // keeps its meaning in a test, where one answer is chosen, only with one answer that gives
    // points.
    bool severalChosen = false;
    // Which number of the file the question takes, counted from 0 in file order.
    int group = 0;
};

// A place in the file and what happened there: why a question was skipped, or what was
// changed in what was imported.
struct Skipped {
    int line = 0;
    QString reason;
};

// Where a reader hands on what it finds, in file order.
class EntrySink {
  public:
    virtual ~EntrySink() = default;
    virtual void enterCategory(const QString& path) = 0;
    virtual void add(FileQuestion question) = 0;
    virtual void skip(int line, const QString& reason) = 0;
    // Something read as well as it could be, but not as it stands in the file.
    virtual void note(int line, const QString& text) = 0;
};

// What a reader found, kept in file order to be handed on later: a part of a file read on
// another thread.
class Entries : public EntrySink {
  public:
    void enterCategory(const QString& path) override { log_.push_back({Kind::Category, path, {}}); }
    void add(FileQuestion question) override {
        log_.push_back({Kind::Question, QString(), std::move(question)});
    }
    void skip(int line, const QString& reason) override { logAt(Kind::Skipped, line, reason); }
    void note(int line, const QString& text) override { logAt(Kind::Note, line, text); }

  private:
    friend class FileBank;
    enum class Kind { Category, Question, Skipped, Note };
    struct Entry {
        Kind kind;
        QString text;  // the category's path, why the question was skipped, or the note
        FileQuestion question;
    };
    void logAt(Kind kind, int line, const QString& text) {
        log_.push_back({kind, text, {}});
        log_.back().question.line = line;
    }
    std::vector<Entry> log_;
};

// What a file holds, in its order. Questions of one category share a number; categories take
// numbers in the order they first appear (an empty one too, so that numbers without questions
// keep their place), and a question outside any category takes a number of its own. A question
// that does not fit a test is skipped with the reason.
class FileBank : public EntrySink {
  public:
    // Takes the entries of a part of a file, with the number of lines before it.
    void take(Entries&& entries, int linesBefore = 0);
    // From now on the questions kept are handed on to the sink as they come, not held.
    void passTo(std::function<void(FileQuestion&&)> sink) { sink_ = std::move(sink); }

    void enterCategory(const QString& path) override;
    void add(FileQuestion question) override;
    void skip(int line, const QString& reason) override;
    void note(int line, const QString& text) override;

    const std::vector<FileQuestion>& questions() const { return questions_; }
    const std::vector<Skipped>& skipped() const { return skipped_; }
    const std::vector<Skipped>& notes() const { return notes_; }

  private:
    std::vector<FileQuestion> questions_;
    std::vector<Skipped> skipped_;
    std::vector<Skipped> notes_;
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

// What the writers of the files share. A question's scale: its largest answer value, at
// least 1.
int gradeOf(const TestQuestion& question);
// The answer's share of the scale, snapped to the shares the formats accept (100, 90,
// 83.33333, ... 5, 0 and their negatives); a share that changed is told in the notes.
double acceptedShare(const TestQuestion& question, const TestAnswer& answer, int grade,
                     QStringList& notes);
// "Номер N, вопрос «text»", as the notes name a question.
QString describe(const TestQuestion& question);
// The text without the characters XML 1.0 forbids: controls other than tab and line ends,
// U+FFFE, U+FFFF and halves of surrogate pairs; `changed` is set when one was found.
QString xmlValidText(const QString& text, bool& changed);
// A share in percent as the files write it: at most five decimals, no trailing zeros.
QString percentText(double percent);

// The format named on the command line ("moodle", "gift", "aiken").
std::optional<Format> formatNamed(const QString& name);
// The format of a file by its extension, and by its content where the extension allows two.
std::optional<Format> formatOf(const QString& path, QByteArrayView content);

// Reads a whole file in a format into the sink; throws EBankFileError.
void readBank(QByteArrayView content, Format format, EntrySink& sink);

}  // namespace bank
