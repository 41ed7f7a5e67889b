#include "question_bank/aiken.h"

#include <QRegularExpression>

#include "question_bank/html_text.h"

namespace bank {
namespace {

// The letter the next answer line of a question starts with.
QChar letterAfter(const QString& letters) { return QChar(char16_t(u'A' + letters.size())); }

const QRegularExpression& choiceLine() {
    static const QRegularExpression pattern(QStringLiteral("^([A-Z])[.)]\\s+(.*)$"));
    return pattern;
}

const QRegularExpression& answerLine() {
    static const QRegularExpression pattern(QStringLiteral("^ANSWER:\\s*([A-Z])\\s*$"));
    return pattern;
}

class Reader {
  public:
    explicit Reader(Entries& entries) : entries_(entries) {}

    void read(const QString& content) {
        const QStringList lines = content.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) readLine(int(i) + 1, lines[i].trimmed());
        if (started_) fail(QStringLiteral("у вопроса нет строки «ANSWER:»"));
    }

  private:
    [[noreturn]] void fail(const QString& reason) const {
        throw EBankFileError(question_.line, reason);
    }

    void readLine(int number, const QString& line) {
        if (line.isEmpty()) {
            if (started_ && question_.choices.empty()) question_.text += u' ';
            return;
        }
        if (!started_) {
            question_ = FileQuestion();
            question_.line = number;
            letters_.clear();
            started_ = true;
        }
        if (const auto answer = answerLine().match(line); answer.hasMatch()) {
            finish(number, answer.captured(1).at(0));
            return;
        }
        const auto choice = choiceLine().match(line);
        if (choice.hasMatch() && choice.captured(1).at(0) == letterAfter(letters_)) {
            letters_ += choice.captured(1);
            question_.choices.push_back({oneLine(choice.captured(2)), 0});
            return;
        }
        if (!question_.choices.empty())
            throw EBankFileError(number, QStringLiteral("строка не похожа на вариант ответа "
                                                        "«%1. текст»")
                                             .arg(letterAfter(letters_)));
        question_.text += line + u' ';
    }

    void finish(int line, QChar correct) {
        const qsizetype index = letters_.indexOf(correct);
        if (index < 0)
            throw EBankFileError(
                line,
                QStringLiteral("в строке «ANSWER:» указан вариант %1, которого нет").arg(correct));
        question_.choices[size_t(index)].percent = 100;
        question_.text = oneLine(question_.text);
        entries_.add(std::move(question_));
        started_ = false;
    }

    Entries& entries_;
    FileQuestion question_;
    QString letters_;
    bool started_ = false;
};

}  // namespace

void readAiken(const QByteArray& content, Entries& entries) {
    Reader(entries).read(textOfFile(content));
}

bool looksLikeAiken(const QByteArray& content) {
    if (content.contains('{')) return false;
    const QString text = textOfFile(content);
    bool choices = false;
    bool answers = false;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        choices = choices || choiceLine().match(trimmed).hasMatch();
        answers = answers || answerLine().match(trimmed).hasMatch();
        if (choices && answers) return true;
    }
    return false;
}

}  // namespace bank
