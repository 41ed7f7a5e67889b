/*
 * Turns a quiz document into entries for a sink and turns stored questions back into such a
 * document. Reader walks the elements with a pull parser: each helper consumes its own element up
 * to the end tag, so the loops above it stay in step. A value that cannot be read is remembered in
 * problem_ and costs one question, while broken markup throws and ends the reading. Writer goes
 * number by number and puts what it had to change into the notes. The cutting functions work on
 * raw bytes and give parts that Reader takes like whole files.
 */
#include "question_bank/moodle_xml.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <cctype>
#include <cmath>

#include "question_bank/html_text.h"
#include "store/graphic.h"

namespace bank {
namespace {

// Stands both in the address inside the question's HTML and in the name of the file element; the
// two must agree for the picture to be found.
const QString kPictureName = QStringLiteral("picture.png");

class Reader {
  public:
    // Without namespace processing, a prefix that the file does not declare is no markup error.
    Reader(const QByteArray& content, EntrySink& entries) : xml_(content), entries_(entries) {
        xml_.setNamespaceProcessing(false);
    }

    // Entries reach the sink as they are read, so a throw for broken markup can come after some
    // have already been delivered.
    void read() {
        if (!xml_.readNextStartElement()) failXml();
        if (xml_.name() != u"quiz") fail(QStringLiteral("в файле нет элемента <quiz>"));
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"question")
                readQuestion();
            else
                xml_.skipCurrentElement();
        }
        // The loop ends in the same way at the closing tag and at a markup error; this check tells
        // them apart, or a torn file would pass as a short one.
        if (xml_.hasError()) failXml();
        // Past the root only comments may follow: a second <quiz> would be lost unseen.
        while (!xml_.atEnd()) xml_.readNext();
        if (xml_.hasError()) fail(QStringLiteral("после </quiz> в файле есть ещё разметка"));
    }

  private:
    int line() const { return int(xml_.lineNumber()); }

    [[noreturn]] void fail(const QString& reason) const { throw EBankFileError(line(), reason); }

    // Also called when no root element was found, which need not have set a parser error; hence
    // the NoError case.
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

    // A number of the question; one that is not makes the question skipped.
    double number(QStringView text, const QString& what) {
        bool ok = false;
        // Most shares and scales are whole numbers, which read much faster as such.
        const int whole = text.toInt(&ok);
        if (ok) return whole;
        const double value = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(value)) return value;
        // The 0 returned after this is a filler: once problem_ is set, readQuestion drops the
        // whole question. A later problem replaces an earlier one, so the last one found is
        // reported.
        problem_ = QStringLiteral("%1 «%2» — не число").arg(what, text.toString());
        return 0;
    }

    // Expects the reader on the start tag of a question and leaves it on the matching end tag in
    // each branch, as read() needs to find the next one.
    void readQuestion() {
        const int start = line();
        const QStringView type = xml_.attributes().value(QLatin1String("type"));
        if (type == u"category") {
            readCategory();
            return;
        }
        if (type != u"multichoice" && type != u"truefalse") {
            // type is a view of the current start tag, so the reason is put together before the
            // reader moves on. For the same reason the true/false kind is kept as a bool before
            // the children are read.
            entries_.skip(start, QStringLiteral("вопросы вида «%1» не импортируются").arg(type));
            xml_.skipCurrentElement();
            return;
        }
        const bool trueFalse = type == u"truefalse";
        FileQuestion question;
        question.line = start;
        // One problem_ serves all questions in turn; left over from the last one, it would make
        // this question skipped too.
        problem_.reset();
        while (xml_.readNextStartElement()) {
            const QStringView name = xml_.name();
            if (name == u"questiontext")
                readQuestionText(question);
            else if (name == u"defaultgrade")
                question.scale = number(xml_.readElementText(), QStringLiteral("Балл вопроса"));
            else if (name == u"answer")
                question.choices.push_back(readAnswer(trueFalse));
            else if (name == u"single")
                question.severalChosen = xml_.readElementText().trimmed() == u"false";
            else if (name == u"image_base64")
                addPicture(question, xml_.readElementText());
            else
                xml_.skipCurrentElement();
        }
        // Decided after the last child, since a problem may turn up in any of them and the element
        // must be read to its end in either case.
        if (problem_)
            entries_.skip(start, *problem_);
        else
            entries_.add(std::move(question));
    }

    // A category comes as a question of its own type, with the path in a text element inside a
    // category element. If there is none, the sink is given an empty path.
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
        // Read first, because the attributes belong to the start tag and are gone once a child is
        // read. Any format but "plain_text", a missing one included, is taken as HTML.
        const bool plain = xml_.attributes().value(QLatin1String("format")) == u"plain_text";
        QString text;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"text") {
                text = xml_.readElementText();
            } else if (xml_.name() == u"file" && firstFile) {
                const QString data = xml_.readElementText();
                // Tests whether the optional is set, not what it holds, so a second file is
                // noticed even when the first was empty.
                if (*firstFile)
                    problem_ = QStringLiteral("в тексте вопроса больше одного рисунка");
                else
                    *firstFile = data;
            } else {
                // With no firstFile to fill, the text belongs to an answer, and a picture there
                // makes the whole question skipped.
                if (xml_.name() == u"file") problem_ = QStringLiteral("рисунок в варианте ответа");
                xml_.skipCurrentElement();
            }
        }
        return plain ? oneLine(text) : plainTextOfHtml(text);
    }

    // Unlike readFormatted, gives the text as it stands, with no HTML decoding and no joining of
    // blanks.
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

    // The optional keeps "no file" apart from "an empty file": the first leaves the question
    // without a picture, the second goes to addPicture and is reported as unreadable.
    void readQuestionText(FileQuestion& question) {
        std::optional<QString> file;
        question.text = readFormatted(&file);
        if (file) addPicture(question, *file);
    }

    void addPicture(FileQuestion& question, const QString& base64) {
        QByteArray data = base64.toLatin1();
        // Base64 is often wrapped into lines, and the strict decoding below would reject the
        // breaks. Characters outside Latin-1 have become '?' by now, which is no base64 either and
        // fails there.
        data.removeIf([](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        const auto decoded =
            QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) question.picture = QImage::fromData(*decoded);
        // One check for two failures: text that is not base64, and bytes that are not an image Qt
        // can load.
        if (question.picture.isNull()) problem_ = QStringLiteral("рисунок не читается");
    }

    Choice readAnswer(bool trueFalse) {
        Choice choice;
        // Taken before readFormatted moves the reader past the start tag. Without the attribute
        // the percent keeps its default.
        const QStringView fraction = xml_.attributes().value(QLatin1String("fraction"));
        if (!fraction.isEmpty())
            choice.percent = number(fraction, QStringLiteral("Доля варианта ответа"));
        choice.text = readFormatted();
        if (trueFalse) choice.text = trueFalseText(choice.text);
        return choice;
    }

    // Works on the converted text, so tags and blanks around the word do not matter: a paragraph
    // holding "True" arrives as "True" and becomes "Верно". Other texts pass unchanged.
    static QString trueFalseText(const QString& text) {
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Верно");
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Неверно");
        return text;
    }

    QXmlStreamReader xml_;
    EntrySink& entries_;
    std::optional<QString> problem_;  // why the question being read will be skipped
};

// Holds references to the caller's buffer and notes, so both must outlive it.
class Writer {
  public:
    Writer(QByteArray& out, QStringList& notes) : xml_(&out), notes_(notes) {
        // The line breaks and indents go between elements, not into texts, so the texts are not
        // altered.
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(2);
    }

    void write(const std::vector<TestQuestion>& questions) {
        const TestBank bank = numbered(questions);
        xml_.writeStartDocument();
        xml_.writeStartElement(QStringLiteral("quiz"));
        for (size_t i = 0; i < bank.byNumber.size(); ++i) {
            // The category comes before the questions of its number, because it applies to those
            // that follow it.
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

    // From here on the cleaned copy is used, not the stored question, so that forbidden characters
    // reach neither the name nor the texts. Reader skips the name, shuffleanswers and
    // answernumbering elements, so they play no part in reading back.
    void writeQuestion(const TestQuestion& stored) {
        const TestQuestion question = xmlValid(stored);
        xml_.writeStartElement(QStringLiteral("question"));
        xml_.writeAttribute(QStringLiteral("type"), QStringLiteral("multichoice"));
        writeText(QStringLiteral("name"), question.text);
        // Made before the text, which refers to a picture only when there are bytes to embed.
        const QByteArray png = pngOf(question);
        writeQuestionText(question, png);
        // Worked out once, as the shares of all answers are relative to it: with answers worth 4
        // and 2 the grade is 4, and the shares are the whole and the half.
        const int grade = gradeOf(question);
        xml_.writeTextElement(QStringLiteral("defaultgrade"), QString::number(grade));
        xml_.writeTextElement(QStringLiteral("single"), QStringLiteral("true"));
        xml_.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("0"));
        xml_.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("none"));
        for (const TestAnswer& answer : question.answers) writeAnswer(question, answer, grade);
        xml_.writeEndElement();
    }

    // Returns no bytes both for a question without a picture and for a picture that cannot be
    // decoded; the second case adds a note, and the question is still written.
    QByteArray pngOf(const TestQuestion& question) {
        if (question.picture.isEmpty()) return {};
        const QImage picture = store::pictureOf(question.picture);
        if (picture.isNull()) {
            notes_ << describe(question) + QStringLiteral(": картинка не читается и не выгружена");
            return {};
        }
        QByteArray png;
        QBuffer buffer(&png);
        // QImage::save needs a device open for writing; the buffer passes the bytes on to png.
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }

    void writeQuestionText(const TestQuestion& question, const QByteArray& png) {
        xml_.writeStartElement(QStringLiteral("questiontext"));
        xml_.writeAttribute(QStringLiteral("format"), QStringLiteral("html"));
        // The text is declared as HTML, so its own special characters are escaped: "a < b" stays a
        // text and does not open a tag. Since '>' is escaped too, a "]]>" in the question cannot
        // end the character data section written below.
        QString html =
            QStringLiteral("<p>") + question.text.toHtmlEscaped() + QStringLiteral("</p>");
        if (!png.isEmpty())
            html +=
                QStringLiteral("<p><img src=\"@@PLUGINFILE@@/%1\" alt=\"\"></p>").arg(kPictureName);
        xml_.writeStartElement(QStringLiteral("text"));
        xml_.writeCDATA(html);
        xml_.writeEndElement();
        // Must stay inside questiontext, next to its text element, which is where readFormatted
        // looks for it.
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

    // The question with its texts as XML allows them: characters it forbids are dropped, and
    // the notes say so.
    TestQuestion xmlValid(const TestQuestion& stored) {
        TestQuestion question = stored;
        bool changed = false;
        question.text = xmlValidText(stored.text, changed);
        for (TestAnswer& answer : question.answers)
            answer.text = xmlValidText(answer.text, changed);
        // One flag covers the question and its answers, so there is at most one such note a
        // question, however many texts were changed.
        if (changed)
            notes_ << describe(question) +
                          QStringLiteral(": управляющие знаки, которых XML не допускает, удалены");
        return question;
    }

    void writeAnswer(const TestQuestion& question, const TestAnswer& answer, int grade) {
        const double share = acceptedShare(question, answer, grade, notes_);
        xml_.writeStartElement(QStringLiteral("answer"));
        xml_.writeAttribute(QStringLiteral("fraction"), percentText(share));
        // Declared as plain text, so that reading back takes it literally: an answer such as "x<y"
        // is not searched for tags, and only its white space is run together.
        xml_.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
        xml_.writeTextElement(QStringLiteral("text"), answer.text);
        xml_.writeEndElement();
    }

    QXmlStreamWriter xml_;
    QStringList& notes_;
};

// Where the next question element opens at or after a position, or -1. A match that is not a
// question of the root (inside a section of character data or a comment, or deeper down)
// leaves a part that does not read alone, and the file is then read whole.
qsizetype questionAfter(const QByteArray& content, qsizetype from) {
    constexpr QByteArrayView kTag = "<question";
    for (qsizetype at = content.indexOf(kTag, from); at >= 0;
         at = content.indexOf(kTag, at + kTag.size())) {
        // The character after the match decides: "<questiontext" starts with the same bytes but
        // goes on with a letter. The cast is needed because isspace is undefined for negative
        // values, which bytes of UTF-8 letters can be where char is signed.
        const qsizetype next = at + kTag.size();
        if (next < content.size() && (std::isspace(uchar(content[next])) || content[next] == '>'))
            return at;
    }
    return -1;
}

// Parts are cut only where their text needs no declaration of its own: UTF-8 files without a
// document type.
bool mustBeReadWhole(const QByteArray& content) {
    // A document type can define entities, which the parts after the first would not know.
    if (content.contains("<!DOCTYPE")) return true;
    // A UTF-16 file does not begin with these bytes, but its tags do not match in questionAfter
    // either, so it gets no cuts.
    if (!content.startsWith("<?xml")) return false;
    // If the declaration is not closed, indexOf gives -1 and the maximum turns that into an empty
    // declaration.
    const QByteArray declaration = content.first(std::max<qsizetype>(content.indexOf("?>"), 0));
    const qsizetype encoding = declaration.indexOf("encoding");
    // Without a named encoding XML means UTF-8, which is also how the later parts, having no
    // declaration, will be read.
    return encoding >= 0 && !declaration.sliced(encoding).toLower().contains("utf-8");
}

}  // namespace

void readMoodleXml(const QByteArray& content, EntrySink& sink) { Reader(content, sink).read(); }

QByteArray writeMoodleXml(const std::vector<TestQuestion>& questions, QStringList& notes) {
    QByteArray out;
    Writer(out, notes).write(questions);
    return out;
}

// bytesPerPart must be at least 1, or the search would find the same tag again without end. With
// 1000 bytes a part, a size of 2600 and questions at 400, 1050, 1900 and 2100, the cuts are 0,
// 1050, 2100 and 2600: the second search starts at 2050, the third past the end.
std::vector<qsizetype> moodleXmlCuts(const QByteArray& content, qsizetype bytesPerPart) {
    std::vector<qsizetype> cuts{0};
    if (!mustBeReadWhole(content)) {
        for (qsizetype at = questionAfter(content, bytesPerPart); at > 0;
             at = questionAfter(content, at + bytesPerPart))
            cuts.push_back(at);
    }
    cuts.push_back(content.size());
    return cuts;
}

// The first part keeps the file's own head and the last its own closing tag, so each gets only the
// tag it lacks and a middle part gets both. The two tags take 13 bytes, within the 16 reserved.
// Line numbers read from a part count from its own start, not from that of the file.
QByteArray moodleXmlPart(QByteArrayView content, qsizetype begin, qsizetype end) {
    QByteArray part;
    part.reserve(end - begin + 16);
    if (begin > 0) part += "<quiz>";
    part += content.sliced(begin, end - begin);
    if (end < content.size()) part += "</quiz>";
    return part;
}

QString categoryOfNumber(int number) { return QStringLiteral("$course$/top/Номер %1").arg(number); }

}  // namespace bank
