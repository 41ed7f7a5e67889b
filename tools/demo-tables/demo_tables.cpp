// Builds the tables of a demo test from its readable source (the test.txt of the test, whose
// format its header describes): Question.db, Answer.db and Verify.db with the records of the
// source, user.db empty, made through the table layer as the creation window makes them.
//
//   demo-tables <test.txt> <test folder>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform_core/codepages.h"
#include "platform_core/error.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

using namespace Qt::StringLiterals;

namespace {

// Lengths count QString characters. The limit is inclusive, so 255 characters pass and 256 fail.
// It bounds question and answer texts, while grade texts are read with no limit.
constexpr int kMaxTextLength = 255;
constexpr std::size_t kMaxAnswers = 8;

struct Answer {
    qint32 value = 0;
    QString text;
};

// The optional fields tell a missing key from a zero. check() demands a number, while seconds may
// stay unset and is then not written. The line is that of the [question] header, so mistakes found
// after reading can still be placed.
struct Question {
    int line = 0;
    std::optional<qint32> number;
    std::optional<qint32> seconds;
    QString picture;
    QString text;
    std::vector<Answer> answers;
};

struct Grade {
    int line = 0;
    std::optional<qint32> ball;
    QString text;
};

struct Source {
    std::vector<Question> questions;
    std::vector<Grade> grades;
};

// A mistake in the source, with the line it was found on.
class SourceError : public std::runtime_error {
  public:
    // The message goes in last, so a "%1" quoted in it from the source is not taken for a place
    // marker.
    SourceError(int line, const QString& what)
        : std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString()) {}
};

// An empty value fails here, as does one outside 32 bits, such as 2147483648, so callers get
// either a real number or an exception.
qint32 integerOf(int line, const QString& value) {
    bool ok = false;
    const qint32 number = value.toInt(&ok);
    if (!ok) throw SourceError(line, u"not an integer: "_s + value);
    return number;
}

// The program keeps the tables' texts in the Windows Cyrillic code page.
QString textOf(int line, const QString& value, int maxLength = -1) {
    for (const QChar character : value)
        if (!platform::encodeChar(platform::CodePage::Cp1251, character))
            throw SourceError(line, u"character outside cp1251: "_s + QString(character));
    // The default of -1 switches the length check off. The limit itself is allowed.
    if (maxLength >= 0 && value.size() > maxLength)
        throw SourceError(line, u"text longer than %1 characters"_s.arg(maxLength));
    return value;
}

// A repeated key replaces the earlier value, except answer, which adds one more answer in source
// order.
void readQuestionKey(Question& question, int line, const QString& key, const QString& value) {
    if (key == u"number"_s) {
        question.number = integerOf(line, value);
    } else if (key == u"seconds"_s) {
        question.seconds = integerOf(line, value);
    } else if (key == u"picture"_s) {
        // Only the path is kept here. The image is loaded while the questions are being written,
        // so a bad path shows up that late.
        question.picture = value;
    } else if (key == u"text"_s) {
        question.text = textOf(line, value, kMaxTextLength);
    } else if (key == u"answer"_s) {
        // The first bar divides the value from the text, so "1|a|b" gives the value 1 and the text
        // "a|b". With nothing before the bar, integerOf() rejects the empty number.
        const qsizetype bar = value.indexOf(u'|');
        if (bar < 0) throw SourceError(line, u"answer without '|'"_s);
        question.answers.push_back(
            {integerOf(line, value.left(bar)), textOf(line, value.mid(bar + 1), kMaxTextLength)});
    } else {
        throw SourceError(line, u"unknown key of a question: "_s + key);
    }
}

// A source line cannot hold a line break, so a backslash followed by n stands for one and is
// stored as CR LF. The replacement changes a string in place, hence the copy of the const value.
void readGradeKey(Grade& grade, int line, const QString& key, const QString& value) {
    if (key == u"ball"_s)
        grade.ball = integerOf(line, value);
    else if (key == u"text"_s)
        grade.text = textOf(line, QString(value).replace(u"\\n"_s, u"\r\n"_s));
    else
        throw SourceError(line, u"unknown key of a grade: "_s + key);
}

// These rules concern whole records, whose keys may come in any order, so they can be tested only
// once everything is read. The writers dereference number and ball without a test and rely on this
// pass.
void check(const Source& source) {
    for (const Question& question : source.questions) {
        if (!question.number) throw SourceError(question.line, u"question without number"_s);
        if (question.answers.empty() || question.answers.size() > kMaxAnswers)
            throw SourceError(question.line, u"a question needs 1 to 8 answers"_s);
        for (const Answer& answer : question.answers)
            if (answer.text.isEmpty()) throw SourceError(question.line, u"empty answer"_s);
    }
    // insert() reports false for a value already in the set, so of two grades with ball 60 the
    // later one is named in the error.
    std::set<qint32> bounds;
    for (const Grade& grade : source.grades) {
        if (!grade.ball) throw SourceError(grade.line, u"grade without ball"_s);
        if (!bounds.insert(*grade.ball).second)
            throw SourceError(grade.line, u"two grades with the same ball"_s);
    }
}

Source parse(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the source");
    // The split keeps empty parts, so an index plus one is the true line number in the file.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    Source source;
    enum class Record { None, Question, Grade } record = Record::None;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int line = int(index) + 1;
        QString text = lines[index];
        // Splitting at the line feed leaves the carriage return of a CR LF ending, which would
        // otherwise stop a header from matching and end up in the values.
        if (text.endsWith(u'\r')) text.chop(1);
        if (text.isEmpty() || text.startsWith(u'#')) continue;
        if (text == u"[question]"_s) {
            record = Record::Question;
            // The header itself adds the record, and the key lines that follow fill the last one.
            // Since the record kind changes only along with such an addition, back() below has an
            // element to return.
            source.questions.emplace_back().line = line;
            continue;
        }
        if (text == u"[grade]"_s) {
            record = Record::Grade;
            source.grades.emplace_back().line = line;
            continue;
        }
        // Only the first equals sign divides, so "text=2+2=4" has the value "2+2=4". Nothing is
        // trimmed: "text =x" has the key "text " with a space, which is unknown.
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0) throw SourceError(line, u"not a key line: "_s + text);
        const QString key = text.left(equals), value = text.mid(equals + 1);
        if (record == Record::Question)
            readQuestionKey(source.questions.back(), line, key, value);
        else if (record == Record::Grade)
            readGradeKey(source.grades.back(), line, key, value);
        else
            throw SourceError(line, u"key line outside a record"_s);
    }
    check(source);
    return source;
}

// A relative picture path is taken from the given folder, an absolute one as it stands. A null
// image means the file is missing or could not be decoded.
QByteArray pictureValue(const QString& folder, const Question& question) {
    const QImage picture(QDir(folder).filePath(question.picture));
    if (picture.isNull())
        throw SourceError(question.line, u"unreadable picture: "_s + question.picture);
    return store::graphicValue(picture);
}

// One table object serves all definitions: the folder and format are set once, the name before
// each creation.
void createTables(const QString& folder) {
    store::Table table;
    table.SetDatabaseName(folder);
    table.SetTableType(store::TableFormat::Paradox);
    for (const store::TableDefinition& definition : store::testTables()) {
        table.SetTableName(definition.fileName);
        table.createTable(definition.fields, definition.indexes);
    }
}

void openTable(store::Table& table, const QString& folder, const QString& name) {
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.open();
}

// Each question is posted before its answers, because they carry its id. A picture that fails to
// load stops the work here, with the questions before it already posted.
void writeQuestions(const QString& folder, const QString& sourceFolder, const Source& source) {
    store::Table questions, answers;
    openTable(questions, folder, store::kQuestionTable);
    openTable(answers, folder, store::kAnswerTable);
    for (const Question& question : source.questions) {
        questions.insert();
        questions.fieldByName(store::QuestionSchema::kNumber).setAsInteger(*question.number);
        if (question.seconds)
            questions.fieldByName(store::QuestionSchema::kSeconds).setAsInteger(*question.seconds);
        if (!question.picture.isEmpty())
            questions.fieldByName(store::QuestionSchema::kPicture)
                .setAsBytes(pictureValue(sourceFolder, question));
        questions.fieldByName(store::QuestionSchema::kText).setAsString(question.text);
        questions.post();
        // The id is not assigned here but read back from the posted record. All answers of the
        // question get this same value, which links them to it.
        const qint32 qid = questions.fieldByName(store::QuestionSchema::kQid).asInteger();
        for (const Answer& answer : question.answers) {
            answers.insert();
            answers.fieldByName(store::AnswerSchema::kQid).setAsInteger(qid);
            answers.fieldByName(store::AnswerSchema::kValue).setAsInteger(answer.value);
            answers.fieldByName(store::AnswerSchema::kText).setAsString(answer.text);
            answers.post();
        }
    }
}

void writeGrades(const QString& folder, const Source& source) {
    store::Table grades;
    openTable(grades, folder, store::kGradeTable);
    for (const Grade& grade : source.grades) {
        grades.insert();
        grades.fieldByName(store::GradeSchema::kBall).setAsInteger(*grade.ball);
        grades.fieldByName(store::GradeSchema::kText).setAsString(grade.text);
        grades.post();
    }
}

// The source is read and checked before the folder is touched, so a mistake in its text leaves no
// tables behind. Pictures are looked up beside the source: "demo/test.txt" gives "demo", and a
// bare "test.txt" gives ".".
void build(const QString& sourcePath, const QString& folder) {
    const Source source = parse(sourcePath);
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make the test folder");
    createTables(folder);
    writeQuestions(folder, QFileInfo(sourcePath).path(), source);
    writeGrades(folder, source);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program name counts as the first argument, so two real ones make three. Wrong usage
    // returns 2, a failed build 1.
    if (arguments.size() != 3) {
        std::fputs("usage: demo-tables <test.txt> <test folder>\n", stderr);
        return 2;
    }
    // A platform error carries its message as a QString in text(), so it has its own handler.
    // SourceError and the plain runtime errors reach the second one.
    try {
        build(arguments[1], arguments[2]);
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "demo-tables: %s: %s\n", qPrintable(arguments[1]),
                     qPrintable(error.text()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo-tables: %s: %s\n", qPrintable(arguments[1]), error.what());
        return 1;
    }
    return 0;
}
