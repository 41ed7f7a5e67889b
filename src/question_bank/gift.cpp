/*
 * Reads question banks in the GIFT format and writes a test's questions in it. Reading goes
 * through two steps: the lines are gathered into paragraphs, then each paragraph is taken as a
 * category or a question and ends in one call of the sink, which gets the category, the question
 * or the reason it was skipped. The structure is searched for in the raw text, with escaped
 * characters passed over, and escapes are undone only in the pieces cut out, so an escaped brace
 * or sign never acts as markup. Writing puts every number of the test under a category of its own
 * and escapes the texts so that the reader gets them back.
 */
#include "question_bank/gift.h"

#include <cmath>

#include "question_bank/html_text.h"
#include "question_bank/moodle_xml.h"
#include "question_bank/text_lines.h"

namespace bank {
namespace {

// Characters the format gives a meaning; a backslash makes them plain. A backslash before any
// other character is a plain backslash.
const QString kSpecial = QStringLiteral("~=#{}:\\");
// Shared by the reader and the writer, so both keep to one spelling; letter case matters.
const QString kCategory = QStringLiteral("$CATEGORY:");

// A paragraph of the file: its lines joined, and the line it starts on.
struct Paragraph {
    int line = 0;
    QString text;
};

// Gets a line already trimmed, so an indented comment counts too. Slashes after other text on a
// line stay in the text.
bool isComment(QStringView line) { return line.startsWith(u"//"); }

// The paragraphs of the file one at a time: a blank line ends one, comment lines are no part
// of it, and a category line stands alone even without a blank line after it.
class ParagraphSource {
  public:
    ParagraphSource(QByteArrayView content, EntrySink& sink) : lines_(content), sink_(sink) {}

    // Returns false once the file is used up. A category line right after a question ends that
    // question's paragraph and waits in pending_: the first call returns the question, the next
    // one the category without reading a line.
    bool next(Paragraph& paragraph) {
        if (!pending_.text.isEmpty()) {
            paragraph = std::exchange(pending_, {});
            return true;
        }
        paragraph = {};
        for (TextLine line; lines_.next(line);) {
            if (line.damaged) sink_.note(line.number, damagedLineNote());
            const QStringView text = QStringView(line.text).trimmed();
            if (text.isEmpty()) {
                // Blank lines before a paragraph are passed over; the first one after its text
                // ends it.
                if (!paragraph.text.isEmpty()) return true;
                continue;
            }
            if (isComment(text)) continue;
            // The line is known not to be empty here, which front() needs.
            if (text.front() == u'$' && text.startsWith(kCategory)) {
                Paragraph category{line.number, text.toString()};
                (paragraph.text.isEmpty() ? paragraph : pending_) = std::move(category);
                return true;
            }
            if (paragraph.text.isEmpty())
                paragraph.line = line.number;
            else
                paragraph.text += u'\n';
            paragraph.text += text;
        }
        // The end of the file closes the last paragraph as a blank line would.
        return !paragraph.text.isEmpty();
    }

  private:
    TextLines lines_;
    EntrySink& sink_;
    // A category line met while a paragraph was still open; an empty text means none is waiting.
    Paragraph pending_;
};

// The position of the first unescaped one of the two characters at or after `from`, or -1.
qsizetype findUnescaped(QStringView text, char16_t first, char16_t second, qsizetype from = 0) {
    // A backslash hides the character after it, whichever it is: in "a\{b{" the search for "{"
    // gives 4, not 2. For the same reason `from` must not point at the second half of an escape,
    // which the scan could not recognise.
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t character = text[i].unicode();
        if (character == u'\\')
            ++i;
        else if (character == first || character == second)
            return i;
    }
    return -1;
}

qsizetype findUnescaped(QStringView text, char16_t character, qsizetype from = 0) {
    return findUnescaped(text, character, character, from);
}

// The position of the first unescaped occurrence of the text, or -1.
qsizetype findUnescapedText(QStringView text, QStringView wanted) {
    // Only the first character has to be found unescaped, then the rest is compared: in "a\::b::"
    // the match for "::" is at 5, as the colon at 3 is followed by "b". The text wanted must not
    // be empty.
    for (qsizetype at = findUnescaped(text, wanted[0].unicode()); at >= 0;
         at = findUnescaped(text, wanted[0].unicode(), at + 1)) {
        if (text.sliced(at).startsWith(wanted)) return at;
    }
    return -1;
}

// An escape is consumed as a pair, so a doubled backslash before "n" gives a backslash and an "n",
// not a line break. A backslash at the very end, or before a character without meaning, stays.
QString unescaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n') {
                result += u'\n';
                ++i;
                continue;
            }
            if (kSpecial.contains(next)) {
                result += next;
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// The formats a text may name before it; a text without one is in its question's format.
enum class TextFormat { Plain, Html };

// Cuts the name and the spaces after it off the caller's text, which stays untouched when nothing
// is found. The name must stand at the very start, so callers trim first. Markdown counts as
// plain, and its marks stay in the text.
std::optional<TextFormat> namedFormat(QStringView& text) {
    static const std::pair<QStringView, TextFormat> names[] = {{u"[html]", TextFormat::Html},
                                                               {u"[plain]", TextFormat::Plain},
                                                               {u"[moodle]", TextFormat::Plain},
                                                               {u"[markdown]", TextFormat::Plain}};
    for (const auto& [name, format] : names) {
        if (text.startsWith(name)) {
            text = text.sliced(name.size()).trimmed();
            return format;
        }
    }
    return std::nullopt;
}

// A text of the file as a test keeps it: an HTML one as its plain text, a plain one on one
// line but for the line breaks it writes as "\n".
QString textOf(QStringView raw, TextFormat format) {
    // The order differs between the two. Escapes are undone before HTML is read, so that the
    // markup is whole. A plain text is put on one line first, because the line breaks that
    // unescaping makes from "\n" would otherwise be lost again.
    if (format == TextFormat::Html) return plainTextOfHtml(unescaped(raw));
    return unescaped(oneLine(raw));
}

class ParagraphReader {
  public:
    // Keeps references to the paragraph and the sink, so it must not outlive either; readGift
    // makes one for each paragraph and uses it at once.
    ParagraphReader(const Paragraph& paragraph, EntrySink& sink)
        : paragraph_(paragraph), sink_(sink) {}

    void read() {
        const QStringView text = paragraph_.text;
        if (text.startsWith(kCategory)) {
            sink_.enterCategory(text.sliced(kCategory.size()).trimmed().toString());
            return;
        }
        // In "2+2 {=4 ~5}" open is 4 and close is 10, which leaves "2+2" as the question and "=4
        // ~5" as the answers. The search for the end looks for both braces, so a second "{" before
        // any "}" shows that the block was not closed.
        const qsizetype open = findUnescaped(text, u'{');
        if (open < 0) return skip(QStringLiteral("описание без вопроса не импортируется"));
        const qsizetype close = findUnescaped(text, u'{', u'}', open + 1);
        if (close < 0 || text[close] == u'{')
            return skip(QStringLiteral("нет закрывающей скобки «}»"));
        if (findUnescaped(text, u'{', close + 1) >= 0)
            return skip(QStringLiteral("у вопроса больше одного блока ответов в скобках"));
        FileQuestion question;
        question.line = paragraph_.line;
        if (!readQuestionText(text.first(open), text.sliced(close + 1), question)) return;
        readAnswers(text.sliced(open + 1, close - open - 1), question);
    }

  private:
    // The title "::...::" is dropped; a text after the braces makes the answers fill a gap.
    bool readQuestionText(QStringView before, QStringView after, FileQuestion& question) {
        before = before.trimmed();
        if (before.startsWith(u"::")) {
            const qsizetype end = findUnescapedText(before.sliced(2), u"::");
            if (end < 0) {
                skip(QStringLiteral("название вопроса не закрыто «::»"));
                return false;
            }
            // `end` is counted without the opening "::", so 4 covers both marks: in "::T::Q" it is
            // 1, and the text goes on at 5 with "Q".
            before = before.sliced(end + 4).trimmed();
        }
        // Also the format of the answers that name none, so this has to run before readAnswers.
        format_ = namedFormat(before).value_or(TextFormat::Plain);
        question.text = textOf(before, format_);
        after = after.trimmed();
        // "Sky is {=blue ~red} today" becomes "Sky is _____ today".
        if (!after.isEmpty()) question.text += QStringLiteral(" _____ ") + textOf(after, format_);
        return true;
    }

    void readAnswers(QStringView block, FileQuestion& question) {
        // Cut off before anything else is looked at, so that signs in the general feedback are not
        // taken for answers, and a block holding nothing but feedback counts as empty.
        const qsizetype generalFeedback = findUnescapedText(block, u"####");
        if (generalFeedback >= 0) block = block.first(generalFeedback);
        const QStringView answers = block.trimmed();
        if (answers.isEmpty()) return skip(QStringLiteral("вопросы-эссе не импортируются"));
        if (answers.startsWith(u'#'))
            return skip(QStringLiteral("вопросы с числовым ответом не импортируются"));
        // Together with the search for "~" this tells the kinds apart: neither sign leaves true or
        // false, "=" alone a short or a matching answer, and any "~" a multiple choice.
        const bool anyRight = findUnescaped(answers, u'=') >= 0;
        // Only a multiple-choice question has answers marked "~".
        if (findUnescaped(answers, u'~') < 0) {
            if (!anyRight) return readTrueFalse(answers, question);
            if (answers.contains(u"->"))
                return skip(QStringLiteral("вопросы на соответствие не импортируются"));
            return skip(QStringLiteral("вопросы с кратким ответом не импортируются"));
        }
        if (!answers.startsWith(u'=') && !answers.startsWith(u'~'))
            return skip(QStringLiteral("ответ в скобках не начинается с «=» или «~»"));
        // Without an answer marked "=" the learner chooses several, their weights adding up.
        question.severalChosen = !anyRight;
        // `at` stands on an answer's sign and the search starts one further, so each step moves
        // on. In "=4 ~5" the first answer is 0 to 3, and the last one runs to the end of the
        // block.
        for (qsizetype at = 0; at < answers.size();) {
            const qsizetype next = findUnescaped(answers, u'=', u'~', at + 1);
            const qsizetype end = next < 0 ? answers.size() : next;
            const std::optional<Choice> choice = choiceOf(answers.sliced(at, end - at));
            // choiceOf has already reported the reason. One unreadable weight drops the whole
            // question.
            if (!choice) return;
            question.choices.push_back(*choice);
            at = end;
        }
        sink_.add(std::move(question));
    }

    // Feedback after "#" is cut off and letter case ignored. Both choices are always made, in the
    // same order: "FALSE#No" gives 0 percent to the first and 100 to the second.
    void readTrueFalse(QStringView answers, FileQuestion& question) {
        const qsizetype feedback = findUnescaped(answers, u'#');
        const QString truth =
            (feedback < 0 ? answers : answers.first(feedback)).trimmed().toString().toUpper();
        const bool isTrue = truth == QLatin1String("T") || truth == QLatin1String("TRUE");
        if (!isTrue && truth != QLatin1String("F") && truth != QLatin1String("FALSE"))
            return skip(QStringLiteral("ответ в скобках не начинается с «=» или «~»"));
        question.choices = {{QStringLiteral("Верно"), isTrue ? 100.0 : 0.0},
                            {QStringLiteral("Неверно"), isTrue ? 0.0 : 100.0}};
        sink_.add(std::move(question));
    }

    // An answer "=text" gives full points; "~text" none, or the weight "~%n%text" gives.
    std::optional<Choice> choiceOf(QStringView item) {
        Choice choice;
        choice.percent = item.startsWith(u'=') ? 100 : 0;
        QStringView rest = item.sliced(1).trimmed();
        if (item.startsWith(u'~') && rest.startsWith(u'%')) {
            // In "%50%Paris" the closing sign is at 3, the number is "50" and the text starts at
            // 4. Without a closing sign `ok` stays false and the weight is refused.
            const qsizetype end = rest.indexOf(u'%', 1);
            bool ok = false;
            if (end > 0) choice.percent = rest.sliced(1, end - 1).toDouble(&ok);
            if (!ok || !(std::abs(choice.percent) <= 100)) {
                const QStringView weight = end > 0 ? rest.first(end + 1) : rest;
                skip(QStringLiteral("вес ответа «%1» — не число от −100 до 100")
                         .arg(weight.toString()));
                return std::nullopt;
            }
            rest = rest.sliced(end + 1);
        }
        // Feedback goes before the escapes are undone, so an escaped "#" stays part of the answer.
        const qsizetype feedback = findUnescaped(rest, u'#');
        if (feedback >= 0) rest = rest.first(feedback);
        rest = rest.trimmed();
        const TextFormat format = namedFormat(rest).value_or(format_);
        choice.text = textOf(rest, format);
        return choice;
    }

    // Reports the line the paragraph starts on, even when the fault lies further down in it.
    void skip(const QString& reason) { sink_.skip(paragraph_.line, reason); }

    const Paragraph& paragraph_;
    EntrySink& sink_;
    TextFormat format_ = TextFormat::Plain;
};

// The reverse of textOf for plain text. Line breaks become "\n" because an empty line within a
// text would end the paragraph when read. A text starting with "[html]" is written as
// "[plain][html]", and the reader takes off only the first name.
QString escaped(const QString& text) {
    QString result;
    result.reserve(text.size() + 8);
    // A leading bracket would read as the name of a format.
    if (text.startsWith(u'[')) result += QStringLiteral("[plain]");
    for (const QChar character : text) {
        if (character == u'\n') {
            result += QStringLiteral("\\n");
            continue;
        }
        if (character == u'\r') continue;
        if (kSpecial.contains(character)) result += u'\\';
        result += character;
    }
    return result;
}

void writeQuestion(const TestQuestion& question, QString& out, QStringList& notes) {
    const int grade = gradeOf(question);
    bool rightWritten = false;
    out += escaped(question.text) + QStringLiteral(" {\n");
    for (const TestAnswer& answer : question.answers) {
        // The share comes snapped to a fixed list, so it can be compared exactly with 100 and 0.
        // Shares of 100, 100 and 0 are written as "=", "~%100%" and "~".
        const double share = acceptedShare(question, answer, grade, notes);
        // One answer marked "=" keeps the question one of a single choice.
        if (share == 100 && !std::exchange(rightWritten, true))
            out += u'=';
        else if (share == 0)
            out += u'~';
        else
            out += QStringLiteral("~%") + percentText(share) + u'%';
        out += escaped(answer.text) + u'\n';
    }
    // The blank line is needed: without it the next question would be read as part of this
    // paragraph.
    out += QStringLiteral("}\n\n");
}

}  // namespace

void readGift(QByteArrayView content, EntrySink& sink) {
    ParagraphSource paragraphs(content, sink);
    for (Paragraph paragraph; paragraphs.next(paragraph);) ParagraphReader(paragraph, sink).read();
}

QByteArray writeGift(const std::vector<TestQuestion>& questions, QStringList& notes) {
    // Holds pointers into `questions`, which must stay unchanged while it is in use.
    const TestBank bank = numbered(questions);
    QString out;
    for (size_t i = 0; i < bank.byNumber.size(); ++i) {
        // Written for a number without questions too: numbers 1 and 3 give three categories, the
        // middle one empty, so that 3 does not move up to 2 when the file is read.
        out += kCategory + u' ' + categoryOfNumber(bank.numberAt(i)) + QStringLiteral("\n\n");
        for (const TestQuestion* question : bank.byNumber[i]) {
            writeQuestion(*question, out, notes);
            if (!question->picture.isEmpty())
                notes << describe(*question) +
                             QStringLiteral(": картинку этот формат не хранит, она не выгружена");
        }
    }
    notes << leftOut(questions, bank);
    return out.toUtf8();
}

}  // namespace bank
