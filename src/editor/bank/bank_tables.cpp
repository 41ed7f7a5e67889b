/*
 * Moves questions between bank files and the question and answer tables of a test. An import reads
 * the file's bytes, settles the format, collects the questions in a FileBank and lets an Appender
 * write them as rows, with the commit as the last step. A Moodle XML file that splits into several
 * parts is read by worker threads instead, while the calling thread alone touches the tables and
 * takes the parts in file order. An export goes the other way: the rows are gathered in memory,
 * turned into the bytes of the chosen format and saved. Failures leave as exceptions, while
 * questions that cannot be imported are reported in the result.
 */
#include "editor/bank/bank_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "editor/bank/gift.h"
#include "editor/bank/moodle_xml.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/table.h"

namespace bank {
namespace {

// Field names of the two tables. Qid and Text occur in both, and Qid in an answer row holds the
// key of its question.
const QString kQid = QStringLiteral("Qid");
const QString kNumber = QStringLiteral("Number");
const QString kText = QStringLiteral("Text");
const QString kSeconds = QStringLiteral("SecForAnsw");
const QString kPicture = QStringLiteral("Pict");
const QString kValue = QStringLiteral("Value");

void openTable(store::Table& table, const QString& folder) {
    table.SetDatabaseName(folder);
    table.Open();
}

// Appends questions to a test inside one transaction of each of its two tables.
class Appender {
  public:
    Appender(const QString& folder, std::optional<int> points) : points_(points) {
        openTable(questions_, folder);
        openTable(answers_, folder);
        // The largest number is read inside the transaction, so no other writer changes it.
        questionsWritten_.emplace(questions_);
        answersWritten_.emplace(answers_);
        // Groups of the file are counted from here, so imported numbers follow those of the test:
        // with 7 as the largest number, group 0 gets 8 and group 2 gets 10. A test without
        // questions starts at 1.
        first_ = largestNumber() + 1;
    }

    // Points chosen by the caller override the question's own scale; with neither, the scale is 1.
    // The question row has to be posted before its answers, because they store its key.
    void append(const FileQuestion& question) {
        const double scale = points_ ? double(*points_) : question.scale.value_or(1);
        questions_.Insert();
        questions_.FieldByName(kNumber).SetAsInteger(numberOf(question));
        questions_.FieldByName(kText).SetAsString(question.text);
        if (!question.picture.isNull())
            questions_.FieldByName(kPicture).SetAsBytes(store::graphicValue(question.picture));
        questions_.Post();
        // The key is known only once the row is posted, and it must be read before the next
        // question is.
        const qint64 qid = questions_.LastPostedKey();
        for (const Choice& choice : question.choices) {
            answers_.Insert();
            answers_.FieldByName(kQid).SetAsInteger(qint32(qid));
            answers_.FieldByName(kValue).SetAsInteger(pointsOf(choice.percent, scale));
            answers_.FieldByName(kText).SetAsString(choice.text);
            answers_.Post();
        }
        ++appended_;
    }

    // Questions first: should the second commit fail, no answer is left without its question.
    int commit() {
        questionsWritten_->Commit();
        answersWritten_->Commit();
        return appended_;
    }

  private:
    // The sum is made in 64 bits and checked before it is narrowed: a largest number of 2147483647
    // makes first_ 2147483648, which throws here instead of wrapping to a negative number.
    qint32 numberOf(const FileQuestion& question) const {
        const qint64 number = first_ + question.group;
        if (number > std::numeric_limits<qint32>::max())
            throw platform::EInOutError(
                QStringLiteral("Номера вопросов теста так велики, что новым вопросам номеров не "
                               "хватает"));
        return qint32(number);
    }

    // Starting from 0 means that zero or negative numbers in the table never pull the first new
    // number below 1.
    qint64 largestNumber() {
        qint64 largest = 0;
        for (questions_.First(); !questions_.Eof(); questions_.Next())
            largest = std::max<qint64>(largest, questions_.FieldByName(kNumber).AsInteger());
        return largest;
    }

    store::Table questions_{store::kQuestionTable};
    store::Table answers_{store::kAnswerTable};
    std::optional<int> points_;
    qint64 first_ = 1;
    int appended_ = 0;
    // The transactions are declared after the tables they were made from, so they are destroyed
    // first, while the tables still exist.
    std::optional<store::Transaction> questionsWritten_;
    std::optional<store::Transaction> answersWritten_;
};

// The parts of a large file read on several threads while the main thread stores the parts
// read before: an import then takes about as long as storing its records.
class PartReaders {
  public:
    // All promises and futures are in place before the first thread starts, and the vectors keep
    // their size afterwards, since the threads index into them without a lock.
    explicit PartReaders(std::vector<XmlPart> parts) : parts_(std::move(parts)) {
        promises_.resize(parts_.size());
        for (std::promise<Entries>& promise : promises_) results_.push_back(promise.get_future());
        // The clamp also covers hardware_concurrency() returning 0 when the count is unknown.
        // Three parts on 16 cores give min(3, 8) = 3 threads.
        const size_t threads = std::min<size_t>(
            parts_.size(), std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }

    // Threads must be joined before they are destroyed, or the program terminates. The flag keeps
    // them from starting another part, so after an error the wait lasts only for the parts already
    // being read.
    ~PartReaders() {
        stopped_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

    size_t size() const { return parts_.size(); }

    // The entries of a part, once it has been read; the part's error, when it has one.
    Entries take(size_t part) { return results_[part].get(); }

  private:
    void work() {
        // The atomic increment hands each part number to exactly one thread, so no two threads
        // write to the same promise.
        for (size_t part = next_++; part < parts_.size() && !stopped_; part = next_++) {
            try {
                Entries entries;
                readMoodleXml(parts_[part].content, entries, parts_[part].linesBefore);
                promises_[part].set_value(std::move(entries));
            } catch (...) {
                // An exception that escaped a thread would end the program. Kept in the promise,
                // it is thrown again by take() on the thread that asks for this part.
                promises_[part].set_exception(std::current_exception());
            }
        }
    }

    std::vector<XmlPart> parts_;
    std::vector<std::promise<Entries>> promises_;
    std::vector<std::future<Entries>> results_;
    std::atomic<size_t> next_ = 0;
    std::atomic<bool> stopped_ = false;
    std::vector<std::thread> threads_;
};

constexpr int kQuestionsPerPart = 250;

// Parts are taken by number, whichever thread finishes first, so the questions keep the order of
// the file. An error in any part is thrown before the commit is reached.
ImportResult importParts(std::vector<XmlPart> parts, const QString& folder,
                         std::optional<int> points) {
    Appender appender(folder, points);
    FileBank bank;
    // The receiver has to be set before the first take(), so that questions go on to the appender
    // as the parts arrive.
    bank.passTo([&appender](FileQuestion&& question) { appender.append(question); });
    PartReaders readers(std::move(parts));
    for (size_t part = 0; part < readers.size(); ++part) bank.take(readers.take(part));
    return {appender.commit(), bank.skipped()};
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(QStringLiteral("Не удаётся прочитать файл «%1»").arg(path));
    return file.readAll();
}

// A format given by the caller is used as it is; only without one do the path and content decide.
Format requireFormat(const QString& path, const QByteArray& content, std::optional<Format> format) {
    if (!format) format = formatOf(path, content);
    if (!format)
        throw platform::EInOutError(
            QStringLiteral("Формат файла «%1» не распознан: ожидается Moodle XML (.xml), GIFT "
                           "(.gift, .txt) или Aiken")
                .arg(path));
    return *format;
}

}  // namespace

FileBank readBankFile(const QString& path, std::optional<Format> format) {
    const QByteArray content = readFile(path);
    FileBank bank;
    readBank(content, requireFormat(path, content, format), bank);
    return bank;
}

int suggestedPoints(const FileBank& bank) {
    double largest = 1;
    for (const FileQuestion& question : bank.questions())
        if (question.scale) largest = std::max(largest, *question.scale);
    return int(std::clamp(std::round(largest), 1.0, double(kMaxPoints)));
}

ImportResult appendToTest(const FileBank& bank, const QString& folder, std::optional<int> points) {
    Appender appender(folder, points);
    for (const FileQuestion& question : bank.questions()) appender.append(question);
    return {appender.commit(), bank.skipped()};
}

ImportResult importFile(const QString& path, const QString& folder, std::optional<Format> format,
                        std::optional<int> points) {
    const QByteArray content = readFile(path);
    const Format read = requireFormat(path, content, format);
    if (read == Format::MoodleXml) {
        std::vector<XmlPart> parts = splitMoodleXml(content, kQuestionsPerPart);
        // Only file errors lead to the second reading; a failure of the tables goes on to the
        // caller.
        try {
            if (parts.size() > 1) return importParts(std::move(parts), folder, points);
        } catch (const EBankFileError&) {
            // Read whole below, the file names its fault at its own place.
        }
    }
    FileBank bank;
    readBank(content, read, bank);
    return appendToTest(bank, folder, points);
}

QString importSummary(const ImportResult& result) {
    QString summary = QStringLiteral("Импортировано вопросов: %1. Пропущено: %2")
                          .arg(result.imported)
                          .arg(result.skipped.size());
    for (const Skipped& skipped : result.skipped)
        summary += QStringLiteral("\nСтрока %1: %2").arg(skipped.line).arg(skipped.reason);
    return summary;
}

std::vector<TestQuestion> readTest(const QString& folder) {
    store::Table questions(store::kQuestionTable);
    store::Table answers(store::kAnswerTable);
    openTable(questions, folder);
    openTable(answers, folder);
    std::vector<TestQuestion> test;
    // Maps a question's key to its index in the vector. An index stays valid while the vector
    // grows, which a pointer to an element would not.
    QHash<int, size_t> byKey;
    for (questions.First(); !questions.Eof(); questions.Next()) {
        byKey.insert(questions.FieldByName(kQid).AsInteger(), test.size());
        test.push_back({questions.FieldByName(kNumber).AsInteger(),
                        questions.FieldByName(kText).AsString(),
                        questions.FieldByName(kSeconds).AsInteger(),
                        questions.FieldByName(kPicture).AsBytes(),
                        {}});
    }
    for (answers.First(); !answers.Eof(); answers.Next()) {
        const auto owner = byKey.constFind(answers.FieldByName(kQid).AsInteger());
        if (owner == byKey.constEnd()) continue;  // left behind by a deleted question
        test[*owner].answers.push_back(
            {answers.FieldByName(kText).AsString(), answers.FieldByName(kValue).AsInteger()});
    }
    return test;
}

ExportResult exportTest(const QString& folder, const QString& path, Format format) {
    if (format == Format::Aiken)
        throw platform::EInOutError(QStringLiteral("Выгрузка в формат Aiken не поддерживается"));
    const std::vector<TestQuestion> test = readTest(folder);
    ExportResult result;
    // The whole content is built before the target is opened, so a failure while building it
    // leaves an existing file as it was.
    const QByteArray content =
        format == Format::Gift ? writeGift(test, result.notes) : writeMoodleXml(test, result.notes);
    // Only questions numbered 1 or higher count as exported; the comparison adds 1 or 0.
    for (const TestQuestion& question : test) result.exported += question.number >= 1;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short or
    // failed write keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw platform::EInOutError(QStringLiteral("Не удаётся записать файл «%1»").arg(path));
    return result;
}

QString exportSummary(const ExportResult& result) {
    QStringList lines{QStringLiteral("Выгружено вопросов: %1").arg(result.exported)};
    lines += result.notes;
    return lines.join(u'\n');
}

// The case of the suffix doesn't matter: "Test.XML" gives MoodleXml. With another suffix the
// result is empty and the caller has to settle the format.
std::optional<Format> exportFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml")) return Format::MoodleXml;
    if (suffix == QLatin1String("gift") || suffix == QLatin1String("txt")) return Format::Gift;
    return std::nullopt;
}

}  // namespace bank
