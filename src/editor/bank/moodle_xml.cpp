/*
 * Reads Moodle XML into Entries, writes the questions of a test as Moodle XML, and cuts a large
 * file into parts that can be read separately. Reader walks the file as a stream: a question it
 * can't use is skipped with a reason, while broken markup or a bad number ends the reading with an
 * EBankFileError. Writer puts the questions under one category per number and adds a note wherever
 * the file can't hold a value exactly. For splitting, QuestionScan finds where questions start
 * without parsing them, and splitMoodleXml cuts there, giving each part the count of lines before
 * it so that reported lines match the whole file.
 */
#include "editor/bank/moodle_xml.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "editor/bank/html_text.h"
#include "store/graphic.h"

namespace bank {
namespace {

// The shares of a fully correct answer the format accepts, in percent; their negatives too.
constexpr std::array<double, 21> kAcceptedPercents = {
    100, 90, 83.33333, 80,       75,       70,   66.66667, 60, 50, 40, 33.33333,
    30,  25, 20,       16.66667, 14.28571, 12.5, 11.11111, 10, 5,  0};
// Largest difference, in percent, that still counts as the same share. One third is 33.33333 in
// the table and 33.3333333 when computed, which is well within it and needs no note.
constexpr double kSameShare = 0.001;
// Used both in the image link of the question text and as the name of the attached file; the two
// must agree for the picture to be found.
const QString kPictureName = QStringLiteral("picture.png");

// Each reading method starts with the stream on the start tag of its element and returns with it
// on the end tag. The loops over readNextStartElement() depend on this: a child neither read nor
// skipped would have its own children taken for its siblings.
class Reader {
  public:
    Reader(const QByteArray& content, Entries& entries, int linesBefore)
        : xml_(content), entries_(entries), linesBefore_(linesBefore) {
        // With namespaces off, a prefix that was never declared is not an error.
        xml_.setNamespaceProcessing(false);
    }

    void read() {
        if (!xml_.readNextStartElement()) failXml();
        if (xml_.name() != u"quiz") fail(QStringLiteral("в файле нет элемента <quiz>"));
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"question")
                readQuestion();
            else
                xml_.skipCurrentElement();
        }
        // The loop ends in the same way at </quiz> and at broken markup, so only this check tells
        // a complete file from a damaged one.
        if (xml_.hasError()) failXml();
    }

  private:
    int line() const { return int(xml_.lineNumber()) + linesBefore_; }

    // Ends the reading of the whole content. A fault that should cost only one question goes into
    // problem_ instead.
    [[noreturn]] void fail(const QString& reason) const { throw EBankFileError(line(), reason); }

    [[noreturn]] void failXml() const {
        switch (xml_.error()) {
            case QXmlStreamReader::PrematureEndOfDocumentError:
                fail(QStringLiteral("файл XML оборван"));
            case QXmlStreamReader::NoError:
                fail(QStringLiteral("файл пуст"));
            default:
                fail(QStringLiteral("нарушена разметка XML (столбец %1)").arg(xml_.columnNumber()));
        }
    }

    // The text may have blanks around it. Infinity and NaN are refused as well, since points are
    // later computed from these values.
    double number(const QString& text, const QString& what) const {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            fail(QStringLiteral("%1 «%2» — не число").arg(what, text));
        return value;
    }

    // A category changes where the following questions belong, other unsupported types are skipped
    // with a reason, and the two supported types are read child by child.
    void readQuestion() {
        const int start = line();
        const QStringView type = xml_.attributes().value(QLatin1String("type"));
        if (type == u"category") {
            readCategory();
            return;
        }
        if (type != u"multichoice" && type != u"truefalse") {
            entries_.skip(start, QStringLiteral("вопросы вида «%1» не импортируются").arg(type));
            xml_.skipCurrentElement();
            return;
        }
        // Settled before the loop, because type is only a view of the reader's data, which may
        // change as reading goes on.
        const bool trueFalse = type == u"truefalse";
        FileQuestion question;
        question.line = start;
        // Clears what the previous question left, or one bad question would cause the next to be
        // skipped too.
        problem_.reset();
        while (xml_.readNextStartElement()) {
            const QStringView name = xml_.name();
            if (name == u"questiontext")
                readQuestionText(question);
            else if (name == u"defaultgrade")
                question.scale = number(xml_.readElementText(), QStringLiteral("Балл вопроса"));
            else if (name == u"answer")
                question.choices.push_back(readAnswer(trueFalse));
            else if (name == u"image_base64")
                addPicture(question, xml_.readElementText());
            else
                xml_.skipCurrentElement();
        }
        // Checked only after the last child, so the stream stands at the end of the question
        // either way. The skip is reported at the line where the question starts.
        if (problem_)
            entries_.skip(start, *problem_);
        else
            entries_.add(std::move(question));
    }

    // A category element without a path passes on an empty one.
    void readCategory() {
        QString path;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"category")
                path = readText().trimmed();
            else
                xml_.skipCurrentElement();
        }
        entries_.enterCategory(path);
    }

    // The <text> of the element being read, in the element's format, as one line.
    QString readFormatted(std::optional<QString>* firstFile = nullptr) {
        // Read before the loop, which moves the stream off this start tag. Any other format, or
        // none, is treated as HTML.
        const bool plain = xml_.attributes().value(QLatin1String("format")) == u"plain_text";
        QString text;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"text") {
                text = xml_.readElementText();
            } else if (xml_.name() == u"file" && firstFile) {
                const QString data = xml_.readElementText();
                if (*firstFile)
                    problem_ = QStringLiteral("в тексте вопроса больше одного рисунка");
                else
                    *firstFile = data;
            } else {
                if (xml_.name() == u"file") problem_ = QStringLiteral("рисунок в варианте ответа");
                xml_.skipCurrentElement();
            }
        }
        return plain ? oneLine(text) : plainTextOfHtml(text);
    }

    // The raw text, unlike readFormatted(): a category path is not HTML and must not be changed.
    QString readText() {
        QString text;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"text")
                text = xml_.readElementText();
            else
                xml_.skipCurrentElement();
        }
        return text;
    }

    void readQuestionText(FileQuestion& question) {
        std::optional<QString> file;
        question.text = readFormatted(&file);
        if (file) addPicture(question, *file);
    }

    void addPicture(FileQuestion& question, const QString& base64) {
        QByteArray data = base64.toLatin1();
        // Encoded data is often wrapped over several lines, and the strict decoding below would
        // fail at the first blank or line break.
        data.removeIf([](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        const auto decoded =
            QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        // Data that decodes but holds no known image gives a null picture, so the check below
        // covers it along with failed decoding.
        if (decoded) question.picture = QImage::fromData(*decoded);
        if (question.picture.isNull()) problem_ = QStringLiteral("рисунок не читается");
    }

    // The fraction is an attribute of the start tag, so it has to be read before readFormatted()
    // moves on. Without one, the choice keeps its default percent.
    Choice readAnswer(bool trueFalse) {
        Choice choice;
        const QStringView fraction = xml_.attributes().value(QLatin1String("fraction"));
        if (!fraction.isEmpty())
            choice.percent = number(fraction.toString(), QStringLiteral("Доля варианта ответа"));
        choice.text = readFormatted();
        if (trueFalse) choice.text = trueFalseText(choice.text);
        return choice;
    }

    // Only the bare words, in any case, are translated; a longer text such as "true enough" stays
    // as written.
    static QString trueFalseText(const QString& text) {
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Верно");
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Неверно");
        return text;
    }

    QXmlStreamReader xml_;
    Entries& entries_;
    int linesBefore_;
    std::optional<QString> problem_;  // why the question being read will be skipped
};

// The accepted share nearest to percent, of either sign. 42.857 gives 40, and -250 gives -100. On
// a tie the share tried first stays: 95 is as far from 100 as from 90 and gives 100.
double snapped(double percent) {
    double best = 0;
    for (const double accepted : kAcceptedPercents) {
        for (const double candidate : {accepted, -accepted})
            if (std::abs(candidate - percent) < std::abs(best - percent)) best = candidate;
    }
    return best;
}

QString describe(const TestQuestion& question) {
    return QStringLiteral("Номер %1, вопрос «%2»").arg(question.number).arg(question.text);
}

class Writer {
  public:
    Writer(QByteArray& out, QStringList& notes) : xml_(&out), notes_(notes) {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(2);
    }

    void write(const std::vector<TestQuestion>& questions) {
        const TestBank bank = numbered(questions);
        xml_.writeStartDocument();
        xml_.writeStartElement(QStringLiteral("quiz"));
        // A category applies to the questions after it, so it is written before the questions of
        // its number.
        for (size_t i = 0; i < bank.byNumber.size(); ++i) {
            writeCategory(categoryOfNumber(bank.numberAt(i)));
            for (const TestQuestion* question : bank.byNumber[i]) writeQuestion(*question);
        }
        xml_.writeEndElement();
        xml_.writeEndDocument();
        notes_ << leftOut(questions, bank);
    }

  private:
    void writeText(const QString& element, const QString& text) {
        xml_.writeStartElement(element);
        xml_.writeTextElement(QStringLiteral("text"), text);
        xml_.writeEndElement();
    }

    void writeCategory(const QString& path) {
        xml_.writeStartElement(QStringLiteral("question"));
        xml_.writeAttribute(QStringLiteral("type"), QStringLiteral("category"));
        writeText(QStringLiteral("category"), path);
        xml_.writeEndElement();
    }

    void writeQuestion(const TestQuestion& question) {
        xml_.writeStartElement(QStringLiteral("question"));
        xml_.writeAttribute(QStringLiteral("type"), QStringLiteral("multichoice"));
        writeText(QStringLiteral("name"), question.text);
        const QByteArray png = pngOf(question);
        writeQuestionText(question, png);
        // The best answer sets the grade and so becomes 100 %. Starting from 1 keeps the division
        // in writeAnswer() away from zero when no answer has points: values 3 and 1 give grade 3,
        // values 0 and 0 give grade 1.
        int grade = 1;
        for (const TestAnswer& answer : question.answers) grade = std::max(grade, answer.value);
        xml_.writeTextElement(QStringLiteral("defaultgrade"), QString::number(grade));
        xml_.writeTextElement(QStringLiteral("single"), QStringLiteral("true"));
        // The answers keep the order they have in the test.
        xml_.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("0"));
        xml_.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("none"));
        for (const TestAnswer& answer : question.answers) writeAnswer(question, answer, grade);
        xml_.writeEndElement();
    }

    // Empty both for a question without a picture and for one whose picture can't be read; only
    // the second adds a note. Called before the text is written, since the text links to the
    // picture only if there is one.
    QByteArray pngOf(const TestQuestion& question) {
        if (question.picture.isEmpty()) return {};
        const QImage picture = store::pictureOf(question.picture);
        if (picture.isNull()) {
            notes_ << describe(question) + QStringLiteral(": картинка не читается и не выгружена");
            return {};
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }

    void writeQuestionText(const TestQuestion& question, const QByteArray& png) {
        xml_.writeStartElement(QStringLiteral("questiontext"));
        xml_.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
        // Escaping keeps a "<" in the question from being taken for a tag when the HTML is read
        // back. It also turns ">" into a reference, so the question can't contain the "]]>" that
        // would end the CDATA section.
        QString html =
            QStringLiteral("<p>") + question.text.toHtmlEscaped() + QStringLiteral("</p>");
        if (!png.isEmpty())
            html +=
                QStringLiteral("<p><img src=\"@@PLUGINFILE@@/%1\" alt=\"\"></p>").arg(kPictureName);
        xml_.writeStartElement(QStringLiteral("text"));
        xml_.writeCDATA(html);
        xml_.writeEndElement();
        if (!png.isEmpty()) {
            xml_.writeStartElement(QStringLiteral("file"));
            xml_.writeAttribute(QStringLiteral("name"), kPictureName);
            xml_.writeAttribute(QStringLiteral("path"), QStringLiteral("/"));
            xml_.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
            xml_.writeCharacters(QString::fromLatin1(png.toBase64()));
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
    }

    void writeAnswer(const TestQuestion& question, const TestAnswer& answer, int grade) {
        // The floating 100.0 keeps the division from being a whole-number one. With 3 of 7 points
        // the exact share is 42.857, the nearest accepted one is 40, and the note tells the user
        // about the difference.
        const double exact = 100.0 * answer.value / grade;
        const double share = snapped(exact);
        if (std::abs(share - exact) > kSameShare)
            notes_ << describe(question) +
                          QStringLiteral(": вариант «%1» — %2 из %3 баллов (%4 %) записан как %5 %")
                              .arg(answer.text)
                              .arg(answer.value)
                              .arg(grade)
                              .arg(percentText(exact), percentText(share));
        xml_.writeStartElement(QStringLiteral("answer"));
        xml_.writeAttribute(QStringLiteral("fraction"), percentText(share));
        xml_.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
        xml_.writeTextElement(QStringLiteral("text"), answer.text);
        xml_.writeEndElement();
    }

    QXmlStreamWriter xml_;
    QStringList& notes_;
};

// Where the top-level questions of the file start (the children of its root), found by
// following the markup without reading it; nothing when the file has markup this scan cannot
// follow (a document type with declarations of its own).
class QuestionScan {
  public:
    // Keeps pointers into the content, which must outlive the scan and stay unchanged.
    explicit QuestionScan(const QByteArray& content)
        : begin_(content.constData()), end_(begin_ + content.size()) {}

    // In <quiz><question>…</question></quiz> the root raises depth to 1, the question is found at
    // depth 1 and raises it to 2, and its end tag brings it back to 1. A question nested deeper is
    // therefore not taken.
    std::optional<std::vector<qsizetype>> starts() {
        std::vector<qsizetype> found;
        int depth = 0;
        for (const char* at = find(begin_, '<'); at; at = find(at, '<')) {
            const char kind = at + 1 < end_ ? at[1] : '\0';
            if (kind == '!' || kind == '?') {
                at = pastSpecial(at);
            } else if (kind == '/') {
                --depth;
                at = find(at, '>');
            } else {
                if (depth == 1 && isQuestion(at)) found.push_back(at - begin_);
                const char* close = endOfTag(at);
                // A tag that closes itself, such as <br/>, has no end tag to lower the depth
                // again, so it must not raise it.
                if (close && close[-1] != '/') ++depth;
                at = close;
            }
            // Every branch gives null when its markup has no end. The starts found so far are then
            // dropped too, because the depth can no longer be relied on.
            if (!at) return std::nullopt;
        }
        return found;
    }

  private:
    const char* find(const char* from, char character) const {
        return static_cast<const char*>(std::memchr(from, character, size_t(end_ - from)));
    }
    const char* pastText(const char* from, std::string_view text) const {
        const std::string_view rest(from, size_t(end_ - from));
        const size_t found = rest.find(text);
        return found == std::string_view::npos ? nullptr : from + found + text.size();
    }
    bool opens(const char* at, std::string_view markup) const {
        return std::string_view(at, size_t(end_ - at)).starts_with(markup);
    }
    // Past a section, a comment, a processing instruction or a declaration; nothing for a
    // declaration with an internal subset.
    const char* pastSpecial(const char* at) const {
        // Question texts often sit in CDATA, where "<p>" is text and must not change the depth.
        // Sections and comments are tested before declarations because they begin with "<!" as
        // well.
        if (opens(at, "<![CDATA[")) return pastText(at, "]]>");
        if (opens(at, "<!--")) return pastText(at, "-->");
        if (opens(at, "<?")) return pastText(at, "?>");
        const char* close = find(at, '>');
        if (!close || std::memchr(at, '[', size_t(close - at))) return nullptr;
        return close;
    }
    bool isQuestion(const char* at) const {
        constexpr std::string_view kTag = "<question";
        if (!opens(at, kTag) || at + kTag.size() >= end_) return false;
        // The character after the name tells <question> from <questiontext>. The size check above
        // guarantees that it lies within the content.
        const char next = at[kTag.size()];
        return std::isspace(uchar(next)) || next == '>';
    }
    // The '>' that ends the tag, past quoted attribute values.
    const char* endOfTag(const char* at) const {
        const char* close = find(at, '>');
        if (!close) return nullptr;
        const auto length = size_t(close - at);
        // Without a quote before the first '>' that character ends the tag, which spares most tags
        // the slower walk. In <a b="x>y"> a quote comes first, and the '>' found may belong to the
        // value.
        const bool quoted = std::memchr(at, '"', length) || std::memchr(at, '\'', length);
        return quoted ? endOfQuotedTag(at) : close;
    }
    const char* endOfQuotedTag(const char* at) const {
        // Holds the quote character that opened the current value, or 0 outside one, so an
        // apostrophe within double quotes doesn't end the value.
        char quote = 0;
        for (const char* c = at + 1; c < end_; ++c) {
            if (quote) {
                if (*c == quote) quote = 0;
            } else if (*c == '"' || *c == '\'') {
                quote = *c;
            } else if (*c == '>') {
                return c;
            }
        }
        return nullptr;
    }

    const char* begin_;
    const char* end_;
};

// Parts are cut only where their text needs no declaration of its own: UTF-8 files.
bool declaresOtherEncoding(const QByteArray& content) {
    if (!content.startsWith("<?xml")) return false;
    // Only the text before "?>" is searched, so the word "encoding" further on in the file has no
    // effect. Without "?>" this is empty and the answer is false.
    const QByteArray declaration = content.first(std::max<qsizetype>(content.indexOf("?>"), 0));
    const qsizetype encoding = declaration.indexOf("encoding");
    return encoding >= 0 && !declaration.sliced(encoding).toLower().contains("utf-8");
}

}  // namespace

void readMoodleXml(const QByteArray& content, Entries& entries, int linesBefore) {
    Reader(content, entries, linesBefore).read();
}

QByteArray writeMoodleXml(const std::vector<TestQuestion>& questions, QStringList& notes) {
    QByteArray out;
    Writer(out, notes).write(questions);
    return out;
}

// The parts, in file order, each a complete <quiz> document. questionsPerPart must be above 0,
// since it is the step of the loop that picks the cuts.
std::vector<XmlPart> splitMoodleXml(const QByteArray& content, int questionsPerPart) {
    const std::optional<std::vector<qsizetype>> starts =
        declaresOtherEncoding(content) ? std::nullopt : QuestionScan(content).starts();
    // A file that can't be scanned, is in another encoding or is small enough comes back as a
    // single part; any fault in it is then found by the real reader.
    if (!starts || starts->size() <= size_t(questionsPerPart)) return {{content, 0}};
    std::vector<qsizetype> cuts{0};
    // With 600 starts and 250 per part, the cuts are 0, the starts of questions 250 and 500
    // (counted from 0) and the end, which makes three parts. Category elements count as questions
    // here.
    for (size_t i = size_t(questionsPerPart); i < starts->size(); i += size_t(questionsPerPart))
        cuts.push_back((*starts)[i]);
    cuts.push_back(content.size());
    std::vector<XmlPart> parts;
    int lines = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const QByteArrayView piece = QByteArrayView(content).sliced(cuts[i], cuts[i + 1] - cuts[i]);
        QByteArray part;
        part.reserve(piece.size() + 16);
        // The first part has the file's own opening tag and the last its own closing tag; the
        // other ends are added. The added tags contain no line break, so line numbers in a part
        // stay right.
        if (i > 0) part += "<quiz>";
        part += piece;
        if (i + 2 < cuts.size()) part += "</quiz>";
        parts.push_back({std::move(part), lines});
        // Added after the part is stored, so each part gets the line breaks before it and not its
        // own.
        lines += int(piece.count('\n'));
    }
    return parts;
}

// The category that write() puts before the questions of a number: 3 gives "$course$/top/Номер 3".
QString categoryOfNumber(int number) { return QStringLiteral("$course$/top/Номер %1").arg(number); }

}  // namespace bank
