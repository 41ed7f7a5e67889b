/*
 * Moves questions between bank files and the two tables of a test. An import reads the file into
 * memory, settles its format and parses it into a FileBank, which numbers the questions' groups;
 * from there they go to a TestAppender, whose commit() comes last, so an error thrown earlier
 * leaves before it. A large Moodle XML file is parsed in parts on several threads, while the
 * calling thread takes the parts in file order and does all the appending. An export goes the
 * other way: both tables are joined in memory by question key, turned into the file's bytes and
 * saved. The summaries turn either result into lines for the user.
 */
#include "question_bank/bank_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include "question_bank/gift.h"
#include "question_bank/moodle_xml.h"
#include "question_bank/test_appender.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

namespace bank {
namespace {

using Question = store::QuestionSchema;
using Answer = store::AnswerSchema;

void openTable(store::Table& table, const QString& folder) {
    table.SetDatabaseName(folder);
    table.open();
}

// The counts and numbers come from the appender and not from the bank, because a bank that passes
// its questions on holds none to count.
ImportResult resultOf(const Appended& appended, const FileBank& bank) {
    ImportResult result;
    result.imported = appended.questions;
    result.firstNumber = appended.firstNumber;
    result.lastNumber = appended.lastNumber;
    result.askedPerRun = appended.askedPerRun;
    result.skipped = bank.skipped();
    result.notes = bank.notes();
    return result;
}

// The parts of a large file read on several threads while the main thread stores the parts
// read before: an import then takes about as long as storing its records.
class PartReaders {
  public:
    // What a part holds, and how many lines it has.
    struct Part {
        Entries entries;
        // Line ends in the part, which importParts adds up to turn line numbers within a part into
        // line numbers of the file.
        int lines = 0;
    };

    // The cuts are the borders of the parts: 0, 65000 and 130000 make two parts. At least one cut
    // is needed, since size() subtracts one from an unsigned count.
    PartReaders(const QByteArray& content, std::vector<qsizetype> cuts)
        : content_(content), cuts_(std::move(cuts)), promises_(size()) {
        for (std::promise<Part>& promise : promises_) results_.push_back(promise.get_future());
        // hardware_concurrency() may return 0 when the number is unknown, which the clamp turns
        // into 2. There are never more threads than parts: three parts on a machine with 16
        // hardware threads start three.
        const size_t threads =
            std::min<size_t>(size(), std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        threads_.reserve(threads);
        for (size_t i = 0; i < threads; ++i) {
            // Starting a thread can throw. Rethrowing is possible only while threads_ is empty:
            // the destructor does not run for a constructor that did not finish, and destroying a
            // thread that was not joined ends the program.
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                // The threads that did start read every part; without one, nothing would.
                if (threads_.empty()) throw;
                break;
            }
        }
    }

    // Runs also when storing a part fails midway. Each worker finishes the part in hand and takes
    // no other, and the joins keep the members alive until the last worker has left them.
    ~PartReaders() {
        stopped_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

    size_t size() const { return cuts_.size() - 1; }

    // A part, once it has been read; the part's error, when it has one.
    Part take(size_t part) { return results_[part].get(); }

  private:
    void work() {
        // The atomic increment gives each index to one thread, in file order, so the parts needed
        // first are started first. Every worker ends by drawing an index past the last part,
        // unless it is stopped earlier.
        for (size_t part = next_++; part < size() && !stopped_; part = next_++) {
            try {
                promises_[part].set_value(read(cuts_[part], cuts_[part + 1]));
            } catch (...) {
                // The error waits in the future and is thrown by take() on the calling thread; an
                // exception leaving work() would end the program. The worker goes on with the next
                // part.
                promises_[part].set_exception(std::current_exception());
            }
        }
    }

    // Runs on several threads at once, which works because content_ is only read and each call
    // fills a Part of its own. A line split by a cut is counted once, in the part that holds its
    // line end.
    Part read(qsizetype begin, qsizetype end) const {
        Part part;
        readMoodleXml(moodleXmlPart(content_, begin, end), part.entries);
        part.lines = int(std::count(content_.begin() + begin, content_.begin() + end, '\n'));
        return part;
    }

    // Held by reference: the bytes must outlive the readers.
    const QByteArray& content_;
    // Must stay declared before promises_, whose size is computed from it during construction.
    std::vector<qsizetype> cuts_;
    std::vector<std::promise<Part>> promises_;
    std::vector<std::future<Part>> results_;
    std::atomic<size_t> next_ = 0;
    std::atomic<bool> stopped_ = false;
    std::vector<std::thread> threads_;
};

// Parts of some hundred questions: the first is stored soon, and the threads share the rest.
constexpr qsizetype kBytesPerPart = 64 * 1024;

ImportResult importParts(const QByteArray& content, std::vector<qsizetype> cuts,
                         const QString& folder, std::optional<int> points) {
    // The order of these locals matters. The readers are destroyed first, which joins the threads,
    // and the appender outlives the bank whose sink refers to it.
    TestAppender appender(folder, points);
    FileBank bank;
    bank.passTo([&appender](FileQuestion&& question) { appender.append(question); });
    PartReaders readers(content, std::move(cuts));
    int lines = 0;
    // Parts may be finished in any order but are taken in file order, because categories get their
    // numbers by first appearance. With parts of 900 and 1100 lines, the third is handed on with
    // 2000 lines before it.
    for (size_t part = 0; part < readers.size(); ++part) {
        PartReaders::Part read = readers.take(part);
        bank.take(std::move(read.entries), lines);
        lines += read.lines;
    }
    return resultOf(appender.commit(), bank);
}

// Each question is stored as soon as it is read, so that a large file is never held whole as
// questions.
ImportResult importWhole(const QByteArray& content, Format format, const QString& folder,
                         std::optional<int> points) {
    TestAppender appender(folder, points);
    FileBank bank;
    bank.passTo([&appender](FileQuestion&& question) { appender.append(question); });
    readBank(content, format, bank);
    return resultOf(appender.commit(), bank);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(QStringLiteral("Не удаётся прочитать файл «%1»").arg(path));
    return file.readAll();
}

// A format given by the caller wins; the path and content are looked at only without one.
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

// No sink is set on this bank, so it keeps its questions, which suggestedPoints and appendToTest
// go through.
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
    // Clamping before the conversion keeps the value within int. A largest scale of 2.5 gives 3,
    // and one of 0.4 gives 1, the starting value.
    return int(std::clamp(std::round(largest), 1.0, double(kMaxPoints)));
}

ImportResult appendToTest(const FileBank& bank, const QString& folder, std::optional<int> points) {
    TestAppender appender(folder, points);
    // All questions are at hand here, so the totals can go to reserve() before the first append.
    // Groups count from 0, so a highest group of 4 means five numbers, empty categories between
    // them included.
    qint64 answers = 0;
    qint64 groups = 0;
    for (const FileQuestion& question : bank.questions()) {
        answers += qint64(question.choices.size());
        groups = std::max<qint64>(groups, question.group + 1);
    }
    appender.reserve(qint64(bank.questions().size()), answers, groups);
    for (const FileQuestion& question : bank.questions()) appender.append(question);
    return resultOf(appender.commit(), bank);
}

ImportResult importFile(const QString& path, const QString& folder, std::optional<Format> format,
                        std::optional<int> points) {
    const QByteArray content = readFile(path);
    const Format read = requireFormat(path, content, format);
    if (read == Format::MoodleXml) {
        std::vector<qsizetype> cuts = moodleXmlCuts(content, kBytesPerPart);
        try {
            // More than two cuts mean at least two parts; a single part gains nothing from
            // threads. Only a file error leads to the second reading, which starts with an
            // appender of its own; other exceptions go to the caller.
            if (cuts.size() > 2) return importParts(content, std::move(cuts), folder, points);
        } catch (const EBankFileError&) {
            // Read whole below, the file names its fault at its own place.
        }
    }
    return importWhole(content, read, folder, points);
}

QString importSummary(const ImportResult& result) {
    QStringList lines{QStringLiteral("Импортировано вопросов: %1. Пропущено: %2")
                          .arg(result.imported)
                          .arg(result.skipped.size())};
    for (const Skipped& skipped : result.skipped)
        lines << QStringLiteral("Строка %1: %2").arg(skipped.line).arg(skipped.reason);
    for (const Skipped& note : result.notes)
        lines << QStringLiteral("Строка %1, импортирована с изменением: %2")
                     .arg(note.line)
                     .arg(note.reason);
    // Without imported questions there are no numbers to name. A first and last number of 12 are
    // told as one number, not as a range.
    if (result.imported > 0) {
        const QString numbers = result.firstNumber == result.lastNumber
                                    ? QStringLiteral("номер %1").arg(result.firstNumber)
                                    : QStringLiteral("номера с %1 по %2")
                                          .arg(result.firstNumber)
                                          .arg(result.lastNumber);
        lines << QStringLiteral(
                     "Импортированные вопросы получили %1: вопросы одной категории файла — один "
                     "номер, из них тестируемому задаётся один")
                     .arg(numbers);
    }
    lines << QStringLiteral("За один проход теста тестируемому будет задано вопросов: %1")
                 .arg(result.askedPerRun);
    return lines.join(u'\n');
}

std::vector<TestQuestion> readTest(const QString& folder) {
    store::Table questions(store::kQuestionTable);
    store::Table answers(store::kAnswerTable);
    openTable(questions, folder);
    openTable(answers, folder);
    std::vector<TestQuestion> test;
    // Maps a question's key to its index in `test`; a pointer would dangle when the vector grows.
    QHash<int, size_t> byKey;
    for (questions.first(); !questions.eof(); questions.next()) {
        // The size before push_back is the index the new question is about to take.
        byKey.insert(questions.fieldByName(Question::kQid).asInteger(), test.size());
        test.push_back({questions.fieldByName(Question::kNumber).asInteger(),
                        questions.fieldByName(Question::kText).asString(),
                        questions.fieldByName(Question::kSeconds).asInteger(),
                        questions.fieldByName(Question::kPicture).asBytes(),
                        {}});
    }
    // One pass over the answers is enough, and each question's answers keep the order of the
    // table.
    for (answers.first(); !answers.eof(); answers.next()) {
        const auto owner = byKey.constFind(answers.fieldByName(Answer::kQid).asInteger());
        if (owner == byKey.constEnd()) continue;  // left behind by a deleted question
        test[*owner].answers.push_back({answers.fieldByName(Answer::kText).asString(),
                                        answers.fieldByName(Answer::kValue).asInteger()});
    }
    return test;
}

ExportResult exportTest(const QString& folder, const QString& path, Format format) {
    if (format == Format::Aiken)
        throw platform::EInOutError(QStringLiteral("Выгрузка в формат Aiken не поддерживается"));
    const std::vector<TestQuestion> test = readTest(folder);
    ExportResult result;
    const QByteArray content =
        format == Format::Gift ? writeGift(test, result.notes) : writeMoodleXml(test, result.notes);
    // Adds 0 or 1, leaving out the questions numbered() does not list: numbers 0, 1, 1 and 3 count
    // as three.
    for (const TestQuestion& question : test) result.exported += question.number >= 1;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing file as it was.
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

// Goes by what follows the last dot, in any letter case. Aiken is never returned, as exportTest
// refuses it.
std::optional<Format> exportFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml")) return Format::MoodleXml;
    if (suffix == QLatin1String("gift") || suffix == QLatin1String("txt")) return Format::Gift;
    return std::nullopt;
}

}  // namespace bank
