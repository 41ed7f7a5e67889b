#include "editor/bank/bank_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <cmath>

#include "editor/bank/gift.h"
#include "editor/bank/moodle_xml.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/table.h"

namespace bank {
namespace {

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

int largestNumber(store::Table& questions) {
    int largest = 0;
    for (questions.First(); !questions.Eof(); questions.Next())
        largest = std::max(largest, questions.FieldByName(kNumber).AsInteger());
    return largest;
}

void appendQuestion(const FileQuestion& question, int number, double scale, store::Table& questions,
                    store::Table& answers) {
    questions.Insert();
    questions.FieldByName(kNumber).SetAsInteger(number);
    questions.FieldByName(kText).SetAsString(question.text);
    if (!question.picture.isNull())
        questions.FieldByName(kPicture).SetAsBytes(store::graphicValue(question.picture));
    questions.Post();
    const qint64 qid = questions.LastPostedKey();
    for (const Choice& choice : question.choices) {
        answers.Insert();
        answers.FieldByName(kQid).SetAsInteger(qint32(qid));
        answers.FieldByName(kValue).SetAsInteger(pointsOf(choice.percent, scale));
        answers.FieldByName(kText).SetAsString(choice.text);
        answers.Post();
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(QStringLiteral("Не удаётся прочитать файл «%1»").arg(path));
    return file.readAll();
}

}  // namespace

BankFile readBankFile(const QString& path, std::optional<Format> format) {
    const QByteArray content = readFile(path);
    if (!format) format = formatOf(path, content);
    if (!format)
        throw platform::EInOutError(
            QStringLiteral("Формат файла «%1» не распознан: ожидается Moodle XML (.xml), GIFT "
                           "(.gift, .txt) или Aiken")
                .arg(path));
    return {*format, readBank(content, *format)};
}

int suggestedPoints(const FileBank& bank) {
    double largest = 1;
    for (const FileQuestion& question : bank.questions())
        if (question.scale) largest = std::max(largest, *question.scale);
    return int(std::clamp(std::round(largest), 1.0, double(kMaxPoints)));
}

ImportResult appendToTest(const FileBank& bank, const QString& folder, std::optional<int> points) {
    store::Table questions(store::kQuestionTable);
    store::Table answers(store::kAnswerTable);
    openTable(questions, folder);
    openTable(answers, folder);
    const int first = largestNumber(questions) + 1;
    store::Transaction questionsWritten(questions);
    store::Transaction answersWritten(answers);
    for (const FileQuestion& question : bank.questions()) {
        const double scale = points ? double(*points) : question.scale.value_or(1);
        appendQuestion(question, first + question.group, scale, questions, answers);
    }
    // Questions first: should the second commit fail, no answer is left without its question.
    questionsWritten.Commit();
    answersWritten.Commit();
    return {int(bank.questions().size()), bank.skipped()};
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
    const QByteArray content =
        format == Format::Gift ? writeGift(test, result.notes) : writeMoodleXml(test, result.notes);
    for (const TestQuestion& question : test) result.exported += question.number >= 1;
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

std::optional<Format> exportFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml")) return Format::MoodleXml;
    if (suffix == QLatin1String("gift") || suffix == QLatin1String("txt")) return Format::Gift;
    return std::nullopt;
}

}  // namespace bank
