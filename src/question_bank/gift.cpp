#include "question_bank/gift.h"

#include <cmath>

#include "question_bank/html_text.h"
#include "question_bank/moodle_xml.h"

namespace bank {
namespace {

const QString kSpecial = QStringLiteral("~=#{}:");

// A paragraph of the file: its lines joined, and the line it starts on.
struct Paragraph {
    int line = 0;
    QString text;
};

bool isComment(QStringView line) { return line.trimmed().startsWith(u"//"); }

std::vector<Paragraph> paragraphsOf(const QString& content) {
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    const QStringList lines = content.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = QStringView(lines[i]).trimmed();
        if (line.isEmpty()) {
            if (!current.text.isEmpty()) paragraphs.push_back(std::exchange(current, {}));
            continue;
        }
        if (isComment(line)) continue;
        // A category line stands alone even without a blank line after it.
        if (line.startsWith(u"$CATEGORY:")) {
            if (!current.text.isEmpty()) paragraphs.push_back(std::exchange(current, {}));
            paragraphs.push_back({int(i) + 1, line.toString()});
            continue;
        }
        if (current.text.isEmpty())
            current.line = int(i) + 1;
        else
            current.text += u'\n';
        current.text += line;
    }
    if (!current.text.isEmpty()) paragraphs.push_back(current);
    return paragraphs;
}

// The position of the first unescaped character from the set at or after `from`, or -1.
qsizetype findUnescaped(QStringView text, QStringView characters, qsizetype from = 0) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (characters.contains(text[i])) return i;
    }
    return -1;
}

QString unescaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            result += next == u'n' ? QChar(u'\n') : next;
            continue;
        }
        result += text[i];
    }
    return result;
}

class ParagraphReader {
  public:
    ParagraphReader(const Paragraph& paragraph, Entries& entries)
        : paragraph_(paragraph), entries_(entries) {}

    void read() {
        QStringView text = paragraph_.text;
        if (text.startsWith(u"$CATEGORY:")) {
            entries_.enterCategory(text.sliced(10).trimmed().toString());
            return;
        }
        const qsizetype open = findUnescaped(text, u"{");
        if (open < 0) {
            entries_.skip(paragraph_.line, QStringLiteral("описание без вопроса не импортируется"));
            return;
        }
        const qsizetype close = findUnescaped(text, u"{}", open + 1);
        if (close < 0 || text[close] == u'{') fail(QStringLiteral("нет закрывающей скобки «}»"));
        if (findUnescaped(text, u"{", close + 1) >= 0)
            fail(QStringLiteral("у вопроса больше одного блока ответов в скобках"));
        FileQuestion question;
        question.line = paragraph_.line;
        question.text = questionText(text.first(open), text.sliced(close + 1));
        readAnswers(text.sliced(open + 1, close - open - 1), question);
    }

  private:
    [[noreturn]] void fail(const QString& reason) const {
        throw EBankFileError(paragraph_.line, reason);
    }

    // The title "::...::" is dropped; a text after the braces makes the answers fill a gap.
    QString questionText(QStringView before, QStringView after) const {
        if (before.startsWith(u"::")) {
            const qsizetype end = before.indexOf(u"::", 2);
            if (end < 0) fail(QStringLiteral("название вопроса не закрыто «::»"));
            before = before.sliced(end + 2);
        }
        before = before.trimmed();
        bool html = false;
        if (before.startsWith(u'[')) {
            const qsizetype end = before.indexOf(u']');
            html = end > 0 && before.sliced(1, end - 1) == u"html";
            if (end > 0) before = before.sliced(end + 1);
        }
        QString text = unescaped(before);
        if (!after.trimmed().isEmpty())
            text += QStringLiteral(" _____ ") + unescaped(after.trimmed());
        return html ? plainTextOfHtml(text) : oneLine(text);
    }

    void readAnswers(QStringView block, FileQuestion& question) {
        const QStringView answers = block.trimmed();
        if (answers.isEmpty()) return skip(QStringLiteral("вопросы-эссе не импортируются"));
        if (answers.startsWith(u'#'))
            return skip(QStringLiteral("вопросы с числовым ответом не импортируются"));
        QStringView head = answers.first(findEnd(answers, 0));
        const qsizetype feedback = findUnescaped(head, u"#");
        if (feedback >= 0) head = head.first(feedback);
        const QString truth = head.trimmed().toString().toUpper();
        if (truth == QLatin1String("T") || truth == QLatin1String("TRUE"))
            return addTrueFalse(question, true);
        if (truth == QLatin1String("F") || truth == QLatin1String("FALSE"))
            return addTrueFalse(question, false);
        if (!answers.startsWith(u'=') && !answers.startsWith(u'~'))
            fail(QStringLiteral("ответ в скобках не начинается с «=» или «~»"));
        bool anyWrong = false;
        for (qsizetype at = 0; at < answers.size();) {
            const qsizetype end = findEnd(answers, at + 1);
            const QStringView item = answers.sliced(at, end - at);
            if (item.contains(u"->"))
                return skip(QStringLiteral("вопросы на соответствие не импортируются"));
            anyWrong = anyWrong || item.startsWith(u'~');
            question.choices.push_back(choiceOf(item));
            at = end;
        }
        if (!anyWrong) return skip(QStringLiteral("вопросы с кратким ответом не импортируются"));
        entries_.add(std::move(question));
    }

    // Where the answer that starts before `from` ends: at the next unescaped "=" or "~", or
    // at the end of the block; general feedback "####" ends the block.
    static qsizetype findEnd(QStringView answers, qsizetype from) {
        const qsizetype next = findUnescaped(answers, u"=~", from);
        return next < 0 ? answers.size() : next;
    }

    Choice choiceOf(QStringView item) const {
        Choice choice;
        choice.percent = item.startsWith(u'=') ? 100 : 0;
        QStringView rest = item.sliced(1);
        if (rest.startsWith(u'%')) {
            const qsizetype end = rest.indexOf(u'%', 1);
            bool ok = false;
            if (end > 0) choice.percent = rest.sliced(1, end - 1).toDouble(&ok);
            if (!ok) fail(QStringLiteral("вес ответа не записан как %число%"));
            rest = rest.sliced(end + 1);
        }
        const qsizetype feedback = findUnescaped(rest, u"#");
        if (feedback >= 0) rest = rest.first(feedback);
        choice.text = oneLine(unescaped(rest));
        return choice;
    }

    void addTrueFalse(FileQuestion& question, bool truth) {
        question.choices = {{QStringLiteral("Верно"), truth ? 100.0 : 0.0},
                            {QStringLiteral("Неверно"), truth ? 0.0 : 100.0}};
        entries_.add(std::move(question));
    }

    void skip(const QString& reason) { entries_.skip(paragraph_.line, reason); }

    const Paragraph& paragraph_;
    Entries& entries_;
};

QString escaped(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar character : text) {
        if (kSpecial.contains(character) || character == u'\\') result += u'\\';
        result += character;
    }
    return result;
}

void writeQuestion(const TestQuestion& question, QString& out) {
    int largest = 1;
    for (const TestAnswer& answer : question.answers) largest = std::max(largest, answer.value);
    bool allFull = true;
    for (const TestAnswer& answer : question.answers) allFull = allFull && answer.value == largest;
    out += escaped(question.text) + QStringLiteral(" {\n");
    for (const TestAnswer& answer : question.answers) {
        // Only "=" answers would make a short-answer question: then every one is a weighted "~".
        if (answer.value == largest && !allFull)
            out += QStringLiteral("=");
        else if (answer.value == 0)
            out += QStringLiteral("~");
        else
            out += QStringLiteral("~%") + percentText(100.0 * answer.value / largest) +
                   QStringLiteral("%");
        out += escaped(answer.text) + u'\n';
    }
    out += QStringLiteral("}\n\n");
}

}  // namespace

void readGift(const QByteArray& content, Entries& entries) {
    for (const Paragraph& paragraph : paragraphsOf(textOfFile(content)))
        ParagraphReader(paragraph, entries).read();
}

QByteArray writeGift(const std::vector<TestQuestion>& questions, QStringList& notes) {
    const TestBank bank = numbered(questions);
    QString out;
    for (size_t i = 0; i < bank.byNumber.size(); ++i) {
        out += QStringLiteral("$CATEGORY: ") + categoryOfNumber(bank.numberAt(i)) +
               QStringLiteral("\n\n");
        for (const TestQuestion* question : bank.byNumber[i]) {
            writeQuestion(*question, out);
            if (!question->picture.isEmpty())
                notes << QStringLiteral(
                             "Номер %1, вопрос «%2»: картинку этот формат не "
                             "хранит, она не выгружена")
                             .arg(question->number)
                             .arg(question->text);
        }
    }
    notes << leftOut(questions, bank);
    return out.toUtf8();
}

}  // namespace bank
