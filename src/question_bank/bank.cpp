/*
 * Checks and groups the questions read from a file, and prepares a test's questions for being
 * written to one. For reading, readBank picks the format's reader, and FileBank turns entries into
 * numbered groups, refusing questions a test cannot hold. For writing, numbered sorts questions
 * into categories, leftOut words what the file will lose, and gradeOf with acceptedShare turns
 * points into the percentages the formats accept.
 */
#include "question_bank/bank.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <map>

#include "question_bank/aiken.h"
#include "question_bank/gift.h"
#include "question_bank/moodle_xml.h"

namespace bank {
namespace {

// The shares of a fully correct answer the formats accept, in percent; their negatives too.
constexpr double kAcceptedPercents[] = {100,      90,       83.33333, 80,       75, 70, 66.66667,
                                        60,       50,       40,       33.33333, 30, 25, 20,
                                        16.66667, 14.28571, 12.5,     11.11111, 10, 5,  0};
// Hides mere rounding: a third is 33.333333…, which differs from the listed 33.33333 by far less
// than this.
constexpr double kSameShare = 0.001;

// Finds the nearest accepted share of either sign: 42 becomes 40. The comparison is strict, so on
// a tie the earlier candidate stays and 95 becomes 100, not 90.
double snapped(double percent) {
    double best = 0;
    for (const double accepted : kAcceptedPercents) {
        for (const double candidate : {accepted, -accepted})
            if (std::abs(candidate - percent) < std::abs(best - percent)) best = candidate;
    }
    return best;
}

// Judges one UTF-16 unit by the character rules of XML 1.0. Half of a surrogate pair is refused
// here, so whole pairs have to be recognised before the call.
bool allowedInXml(char32_t code) {
    if (code < 0x20) return code == u'\t' || code == u'\n' || code == u'\r';
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    return code != 0xFFFE && code != 0xFFFF;
}

// Why a question cannot become a test's question, or nothing when it can.
std::optional<QString> misfit(const FileQuestion& question) {
    // The checks run in order and the first that fails gives the reason, so a question with
    // several faults is reported with one.
    if (question.text.isEmpty()) return QStringLiteral("нет текста вопроса");
    if (question.text.size() > kMaxText)
        return QStringLiteral("текст вопроса длиннее %1 символов").arg(kMaxText);
    if (question.scale && !(*question.scale >= 0 && *question.scale <= kMaxPoints))
        return QStringLiteral("балл вопроса вне пределов от 0 до %1").arg(kMaxPoints);
    if (question.choices.empty()) return QStringLiteral("нет вариантов ответа");
    if (question.choices.size() == 1) return QStringLiteral("только один вариант ответа");
    if (question.choices.size() > size_t(kMaxChoices))
        return QStringLiteral("вариантов ответа больше %1").arg(kMaxChoices);
    for (const Choice& choice : question.choices) {
        if (choice.text.isEmpty()) return QStringLiteral("вариант ответа без текста");
        if (choice.text.size() > kMaxText)
            return QStringLiteral("текст варианта ответа длиннее %1 символов").arg(kMaxText);
        // Written as a negation so that NaN, for which the comparison is false, is refused too.
        if (!(std::abs(choice.percent) <= 100))
            return QStringLiteral("доля варианта ответа вне пределов от −100 до 100 %");
    }
    const auto givesPoints = [](const Choice& choice) { return choice.percent > 0; };
    // A question that allows several choices still fits if at most one of them earns points, since
    // picking that one is then enough.
    if (question.severalChosen &&
        std::count_if(question.choices.begin(), question.choices.end(), givesPoints) > 1)
        return QStringLiteral(
            "в вопросе выбирают несколько ответов, а в тесте выбирается один вариант");
    return std::nullopt;
}

}  // namespace

// The reason lands in mid-sentence, so it should come without a full stop. The message promises
// that nothing was imported, so code that catches this has to discard what was read before it.
EBankFileError::EBankFileError(int line, const QString& reason)
    : Error(QStringLiteral("Строка %1: %2. Ничего не импортировано.").arg(line).arg(reason)),
      line_(line) {}

// A path met again returns to its old group, so a category split over several places in the file
// stays one. New groups draw on the same counter as questions without a category, which keeps the
// numbers distinct.
void FileBank::enterCategory(const QString& path) {
    const auto known = categories_.constFind(path);
    if (known != categories_.constEnd()) {
        current_ = *known;
        return;
    }
    current_ = groups_++;
    categories_.insert(path, *current_);
}

void FileBank::take(Entries&& entries, int linesBefore) {
    for (Entries::Entry& entry : entries.log_) {
        // Has to come before the switch: each kind keeps its line in the question, and add may
        // report it.
        entry.question.line += linesBefore;
        switch (entry.kind) {
            case Entries::Kind::Category:
                enterCategory(entry.text);
                break;
            case Entries::Kind::Question:
                add(std::move(entry.question));
                break;
            case Entries::Kind::Skipped:
                skip(entry.question.line, entry.text);
                break;
            case Entries::Kind::Note:
                note(entry.question.line, entry.text);
                break;
        }
    }
    // The questions have been moved out, so the log is emptied rather than left with hollow
    // entries.
    entries.log_.clear();
}

// The check comes before numbering, so a refused question uses up no group number.
void FileBank::add(FileQuestion question) {
    if (const std::optional<QString> reason = misfit(question)) {
        skip(question.line, *reason);
        return;
    }
    // Outside a category each question forms a group of its own.
    question.group = current_ ? *current_ : groups_++;
    // With a callback set, questions are passed on one by one and none are stored here.
    if (sink_)
        sink_(std::move(question));
    else
        questions_.push_back(std::move(question));
}

void FileBank::skip(int line, const QString& reason) { skipped_.push_back({line, reason}); }

void FileBank::note(int line, const QString& text) { notes_.push_back({line, text}); }

// The result points into questions, so that vector must outlive it and not be changed meanwhile.
// Numbers 1, 3 and 3 give three categories: one question, none, two. The map is ordered, which
// yields the largest number at its end and keeps ascending order when the numbers close up.
TestBank numbered(const std::vector<TestQuestion>& questions) {
    TestBank bank;
    std::map<int, std::vector<const TestQuestion*>> byNumber;
    for (const TestQuestion& question : questions) {
        if (question.number < 1)
            ++bank.unnumbered;
        else
            byNumber[question.number].push_back(&question);
    }
    // Each number up to the largest is a category, an empty one where no question has it, so
    // that the numbers come back as they were; past a limit the numbers close up instead.
    const int largest = byNumber.empty() ? 0 : byNumber.rbegin()->first;
    bank.closedUp = largest > kMaxKeptNumber;
    if (!bank.closedUp) bank.byNumber.resize(size_t(largest));
    for (auto& [number, group] : byNumber) {
        if (bank.closedUp)
            bank.byNumber.push_back(std::move(group));
        else
            bank.byNumber[size_t(number - 1)] = std::move(group);
    }
    return bank;
}

// bank must come from numbered for the same questions, or the notes would not match the file.
QStringList leftOut(const std::vector<TestQuestion>& questions, const TestBank& bank) {
    QStringList notes;
    int limited = 0;
    // The comparison adds 1 for each question with a time limit.
    for (const TestQuestion& question : questions) limited += question.seconds != 0;
    if (limited > 0)
        notes << QStringLiteral(
                     "Время на ответ в формат вопросов не входит и не выгружено "
                     "(вопросов с ограничением времени: %1)")
                     .arg(limited);
    if (bank.closedUp)
        notes << QStringLiteral(
                     "Номера вопросов доходят до чисел больше %1: в файле они идут "
                     "по порядку без пропусков")
                     .arg(kMaxKeptNumber);
    if (bank.unnumbered > 0)
        notes << QStringLiteral(
                     "Не выгружены вопросы с номером меньше 1, которые тестируемому "
                     "не показываются: %1")
                     .arg(bank.unnumbered);
    return notes;
}

// Halves round away from zero: 50 % of 5 is 2.5 and gives 3, and -50 % gives -3.
int pointsOf(double percent, double scale) { return int(std::round(scale * percent / 100)); }

int gradeOf(const TestQuestion& question) {
    // Starts at 1 so that a question whose answers are all zero or negative still gives
    // acceptedShare a divisor.
    int grade = 1;
    for (const TestAnswer& answer : question.answers) grade = std::max(grade, answer.value);
    return grade;
}

// 2 of 3 points match a listed share and pass silently; 3 of 7 are 42.857 %, become 40 and add a
// note. A penalty larger than the grade ends at -100, also with a note.
double acceptedShare(const TestQuestion& question, const TestAnswer& answer, int grade,
                     QStringList& notes) {
    const double exact = 100.0 * answer.value / grade;
    const double share = snapped(exact);
    if (std::abs(share - exact) > kSameShare)
        notes << describe(question) +
                     QStringLiteral(": вариант «%1» — %2 из %3 баллов (%4 %) записан как %5 %")
                         .arg(answer.text)
                         .arg(answer.value)
                         .arg(grade)
                         .arg(percentText(exact), percentText(share));
    return share;
}

QString describe(const TestQuestion& question) {
    return QStringLiteral("Номер %1, вопрос «%2»").arg(question.number).arg(question.text);
}

// changed is set to true but never to false, so the caller initialises it and can gather several
// texts in one flag.
QString xmlValidText(const QString& text, bool& changed) {
    QString valid;
    valid.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        // A proper pair is copied whole and ++i steps over its second half; a lone surrogate
        // reaches allowedInXml and is dropped.
        if (character.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            valid += character;
            valid += text[++i];
        } else if (allowedInXml(character.unicode())) {
            valid += character;
        } else {
            changed = true;
        }
    }
    return valid;
}

// Five decimals, as in the accepted shares. The point stops the loop, so 100.00000 becomes "100."
// and then "100" without losing its own zeros. A tiny negative such as -0.000001 would end as
// "-0", hence the last line.
QString percentText(double percent) {
    QString text = QString::number(percent, 'f', 5);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

std::optional<Format> formatNamed(const QString& name) {
    const QString key = name.toLower();
    if (key == QLatin1String("moodle") || key == QLatin1String("xml")) return Format::MoodleXml;
    if (key == QLatin1String("gift")) return Format::Gift;
    if (key == QLatin1String("aiken")) return Format::Aiken;
    return std::nullopt;
}

// The order decides: an xml suffix settles it without a look at the content, and Aiken is tested
// before gift and txt because a txt file may hold either. For other suffixes a leading "<" means
// XML, and nothing is returned when no test fits.
std::optional<Format> formatOf(const QString& path, QByteArrayView content) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml")) return Format::MoodleXml;
    if (looksLikeAiken(content)) return Format::Aiken;
    if (suffix == QLatin1String("gift") || suffix == QLatin1String("txt")) return Format::Gift;
    if (content.trimmed().startsWith('<')) return Format::MoodleXml;
    return std::nullopt;
}

void readBank(QByteArrayView content, Format format, EntrySink& sink) {
    switch (format) {
        case Format::MoodleXml:
            // fromRawData does not copy, so the caller's bytes must stay in place and unchanged
            // while the reader works.
            readMoodleXml(QByteArray::fromRawData(content.data(), content.size()), sink);
            break;
        case Format::Gift:
            readGift(content, sink);
            break;
        case Format::Aiken:
            readAiken(content, sink);
            break;
    }
}

}  // namespace bank
