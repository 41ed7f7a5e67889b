/*
 * Reads questions line by line, keeping one unfinished question at a time. A text line opens it,
 * lettered lines add answers, and the ANSWER line completes it and hands it to the sink; whatever
 * breaks this order gets the question skipped with a reason. The format check is a separate,
 * lighter scan that builds no questions.
 */
#include "question_bank/aiken.h"

#include "question_bank/html_text.h"
#include "question_bank/text_lines.h"

namespace bank {
namespace {

const QString kAnswerLine = QStringLiteral("ANSWER:");

// The letter the next answer line of a question starts with.
QChar letterAfter(qsizetype answers) { return QChar(char16_t(u'A' + answers)); }

// Whether the line is an answer line of that letter: "A. text" or "A) text", the blank after
// the mark not required.
bool isChoiceLine(QStringView line, QChar letter) {
    // The size is tested first so that line[1] exists; "A." with nothing after it still counts.
    return line.size() >= 2 && line[0] == letter && (line[1] == u'.' || line[1] == u')');
}

bool isAnswerLine(QStringView line) { return line.startsWith(kAnswerLine); }

// started_ tells whether question_ and text_ hold an open question; start fills them anew, and
// finish and drop close it.
class Reader {
  public:
    explicit Reader(EntrySink& sink) : sink_(sink) {}

    void read(QByteArrayView content) {
        TextLines lines(content);
        for (TextLine line; lines.next(line);) {
            if (line.damaged) sink_.note(line.number, damagedLineNote());
            readLine(line.number, QStringView(line.text).trimmed());
        }
        // The file ended while a question was still open.
        if (started_) drop(QStringLiteral("у вопроса нет строки «ANSWER:»"));
    }

  private:
    void readLine(int number, QStringView line) {
        if (line.isEmpty()) return;
        if (!started_) {
            if (isAnswerLine(line))
                return sink_.skip(number, QStringLiteral("строка «ANSWER:» без вопроса"));
            return start(number, line);
        }
        if (isAnswerLine(line)) return finish(line.sliced(kAnswerLine.size()).trimmed());
        // Only the next letter in order adds an answer: after A and B, "C." does, while "D." drops
        // the question and opens a new one. Before the first answer, "B." is just more question
        // text.
        const QChar letter = letterAfter(qsizetype(question_.choices.size()));
        if (isChoiceLine(line, letter)) {
            question_.choices.push_back({oneLine(line.sliced(2)), 0});
            return;
        }
        if (question_.choices.empty()) {
            text_ += u' ' + line.toString();
            return;
        }
        // A line of text after the answers begins the next question: this one has no end.
        drop(QStringLiteral("после вариантов ответа нет строки «ANSWER:»"));
        start(number, line);
    }

    void start(int number, QStringView line) {
        question_ = FileQuestion();
        question_.line = number;
        text_ = line.toString();
        started_ = true;
    }

    void finish(QStringView answer) {
        // "B" gives 1, "1" gives a negative number, and an empty or longer answer gives -1; the
        // range check below refuses what matches no answer.
        const qsizetype index = answer.size() == 1 ? answer[0].unicode() - u'A' : -1;
        if (index < 0 || index >= qsizetype(question_.choices.size()))
            return drop(QStringLiteral("в строке «ANSWER:» указан вариант %1, которого нет")
                            .arg(answer.toString()));
        question_.choices[size_t(index)].percent = 100;
        question_.text = oneLine(text_);
        started_ = false;
        // question_ is left moved-from, which is fine because start replaces it before it is used
        // again.
        sink_.add(std::move(question_));
    }

    // The skip is reported at the line where the question began, not where the trouble showed.
    void drop(const QString& reason) {
        sink_.skip(question_.line, reason);
        started_ = false;
    }

    EntrySink& sink_;
    FileQuestion question_;
    QString text_;
    bool started_ = false;
};

}  // namespace

void readAiken(QByteArrayView content, EntrySink& sink) { Reader(sink).read(content); }

bool looksLikeAiken(QByteArrayView content) {
    // A single brace anywhere, even inside a question's text, rules the format out.
    if (content.contains('{')) return false;
    TextLines lines(content);
    bool choices = false;
    bool answers = false;
    // Stops as soon as both kinds of line have been seen, in whatever order.
    for (TextLine line; lines.next(line) && !(choices && answers);) {
        const QStringView trimmed = QStringView(line.text).trimmed();
        choices = choices || isChoiceLine(trimmed, u'A');
        answers = answers || isAnswerLine(trimmed);
    }
    return choices && answers;
}

}  // namespace bank
