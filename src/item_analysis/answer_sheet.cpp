/*
 * Builds the answer sheet of the table's current result and turns it into cells. readAnswerSheet
 * joins the recorded attempt with the question texts of the test folder: points and seconds come
 * from the record, wording and best answer from the questions as they are now. The lines stay
 * unset when attemptOf returns nothing, and answerSheetGrid relies on that to tell a missing
 * record from an empty one.
 */
#include "item_analysis/answer_sheet.h"

#include "item_analysis/question_texts.h"
#include "store/attempts.h"
#include "store/date_time_text.h"
#include "store/table.h"

namespace analysis {
namespace {

AnswerLine lineOf(const store::AttemptRow& row, const QuestionTexts& texts) {
    AnswerLine line{row.number, QString(), QString(), row.ball, QString(), std::nullopt, row.sec};
    const auto question = texts.find(row.qid);
    // A deleted question keeps its line with number, points and seconds; its best answer stays
    // empty.
    if (question == texts.end()) {
        line.question = QStringLiteral("(вопрос удалён)");
    } else {
        line.question = question->second.text;
        if (const Variant* best = question->second.best()) {
            line.best = best->text;
            line.bestBall = best->value;
        }
    }
    // A row without an answer id means time ran out. This is tested before any lookup, so it holds
    // for deleted questions too.
    if (!row.aid) {
        line.chosen = QStringLiteral("время вышло");
    } else {
        // The variants are found only through their question, so an answer to a deleted question
        // is shown as a deleted variant. The test also keeps the end iterator from being
        // dereferenced.
        const Variant* chosen =
            question == texts.end() ? nullptr : question->second.variant(*row.aid);
        line.chosen = chosen ? chosen->text : QStringLiteral("(вариант удалён)");
    }
    return line;
}

}  // namespace

const QStringList& answerColumnTitles() {
    static const QStringList titles{QStringLiteral("Номер"),        QStringLiteral("Вопрос"),
                                    QStringLiteral("Ответ"),        QStringLiteral("Баллы"),
                                    QStringLiteral("Лучший ответ"), QStringLiteral("Его баллы"),
                                    QStringLiteral("Секунд")};
    return titles;
}

AnswerSheet readAnswerSheet(store::Table& table) {
    AnswerSheet sheet;
    sheet.name = table.fieldByName(QStringLiteral("Name")).asString();
    // The text as stored, which storedDateTime reads; the typed value is a QDateTime.
    const QString moment = table.fieldByName(QStringLiteral("DT")).asString();
    // A moment that cannot be read leaves the sheet's field as it was created.
    if (const auto value = store::storedDateTime(moment))
        sheet.moment = store::displayDateTime(*value);
    const store::Field ball = table.fieldByName(QStringLiteral("Ball"));
    // A null score stays unset and later gives an empty cell instead of 0.
    if (!ball.isNull()) sheet.ball = ball.asInteger();
    const qint64 id = table.fieldByName(QStringLiteral("ID")).value().toLongLong();
    const auto rows = store::attemptOf(table.connection(), id);
    if (!rows) return sheet;
    const QuestionTexts texts = readQuestionTexts(table.DatabaseName());
    // Set before the loop, so an attempt with no rows gives an empty list and not the unset state.
    sheet.lines.emplace();
    for (const store::AttemptRow& row : *rows) sheet.lines->push_back(lineOf(row, texts));
    return sheet;
}

results::CellGrid answerSheetGrid(const AnswerSheet& sheet) {
    using results::Cell;
    results::CellGrid grid;
    grid.sheet = sheet.name;
    grid.heading = {
        {QStringLiteral("Имя тестируемого"), sheet.name},
        {QStringLiteral("Дата/Время"), sheet.moment},
        {QStringLiteral("Набранные баллы"), sheet.ball ? Cell(double(*sheet.ball)) : Cell()}};
    // The notice is a heading line of one cell, without a value beside it.
    if (!sheet.lines) grid.heading.push_back({kNoAnswersRecorded});
    grid.titles = answerColumnTitles();
    // The column titles are already in place, so such a sheet is saved with titles and no rows.
    if (!sheet.lines) return grid;
    // The cells follow the order of answerColumnTitles(). A best answer worth 0 points shows 0, a
    // missing one an empty cell.
    for (const AnswerLine& line : *sheet.lines)
        grid.rows.push_back({double(line.number), line.question, line.chosen, double(line.ball),
                             line.best, line.bestBall ? Cell(double(*line.bestBall)) : Cell(),
                             double(line.sec)});
    return grid;
}

}  // namespace analysis
