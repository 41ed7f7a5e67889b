#include "results_export/xlsx_writer.h"

#include <QFile>
#include <algorithm>
#include <array>

#include "platform_core/error.h"
#include "results_export/libxlsxwriter.h"
#include "results_export/shown_results.h"
#include "results_export/workbook.h"

namespace results {
namespace {

constexpr int kSheetNameLength = 31;
constexpr int kColumns = 4;
// Excel keeps a cell's text to this many characters.
constexpr qsizetype kMostCellText = 32767;
// Widths in characters: a little room beside the longest text, and no column wider than this.
constexpr int kWidthRoom = 2;
constexpr int kWidestColumn = 80;
// Dates before this year have no date-time cell; they go as text.
constexpr int kFirstSheetYear = 1900;

enum Column : lxw_col_t { NameColumn, MomentColumn, BallColumn, GradeColumn };

// Writes the cells of one sheet and keeps the width each column needs.
class SheetWriter {
  public:
    SheetWriter(Workbook& book, const QString& name) {
        sheet_ = libxlsxwriter().workbookAddWorksheet(book.get(), name.toUtf8().constData());
        bold_ = libxlsxwriter().workbookAddFormat(book.get());
        libxlsxwriter().formatSetBold(bold_);
        moment_ = libxlsxwriter().workbookAddFormat(book.get());
        libxlsxwriter().formatSetNumFormat(moment_, "dd.mm.yyyy hh:mm:ss");
        widths_.fill(0);
    }

    void writeTitles(const QStringList& titles) {
        for (lxw_col_t column = 0; column < kColumns; ++column)
            writeText(0, column, titles[column], bold_);
        libxlsxwriter().worksheetFreezePanes(sheet_, 1, 0);
    }

    void writeLine(lxw_row_t row, const ResultLine& line) {
        writeText(row, NameColumn, line.name, nullptr);
        if (line.moment) writeMoment(row, *line.moment);
        if (!line.momentText.isEmpty()) writeText(row, MomentColumn, line.momentText, nullptr);
        if (line.ball) {
            libxlsxwriter().worksheetWriteNumber(sheet_, row, BallColumn, *line.ball, nullptr);
            widen(BallColumn, QString::number(*line.ball).size());
        }
        if (!line.grade.isEmpty()) writeText(row, GradeColumn, line.grade, nullptr);
    }

    void setWidths() {
        for (lxw_col_t column = 0; column < kColumns; ++column)
            libxlsxwriter().worksheetSetColumn(
                sheet_, column, column, std::min(widths_[column] + kWidthRoom, kWidestColumn),
                nullptr);
    }

  private:
    void writeText(lxw_row_t row, lxw_col_t column, const QString& text, lxw_format* format) {
        const QString cell = text.left(kMostCellText);
        libxlsxwriter().worksheetWriteString(sheet_, row, column,
                                             cellText(cell).toUtf8().constData(), format);
        widen(column, cell.size());
    }

    void writeMoment(lxw_row_t row, const store::DateTimeValue& moment) {
        if (moment.date.year() < kFirstSheetYear)
            return writeText(row, MomentColumn, store::displayDateTime(moment), nullptr);
        libxlsxwriter().worksheetWriteNumber(sheet_, row, MomentColumn, sheetDateTime(moment),
                                             moment_);
        widen(MomentColumn, store::displayDateTime(moment).size());
    }

    void widen(lxw_col_t column, qsizetype characters) {
        widths_[column] =
            std::max(widths_[column], int(std::min<qsizetype>(characters, kWidestColumn)));
    }

    lxw_worksheet* sheet_;
    lxw_format* bold_;
    lxw_format* moment_;
    std::array<int, kColumns> widths_;
};

// "Баллы по вопросам": a row per result, a column per question number with its points, empty
// where none were recorded; written row by row after the results.
void writeAnswerSheet(Workbook& book, const ShownResults& results) {
    const std::vector<qint32> numbers = results.answerNumbers();
    if (numbers.empty()) return;
    const Libxlsxwriter& xlsx = libxlsxwriter();
    lxw_worksheet* sheet = xlsx.workbookAddWorksheet(book.get(), "Баллы по вопросам");
    lxw_format* bold = xlsx.workbookAddFormat(book.get());
    xlsx.formatSetBold(bold);
    const QStringList titles{resultColumnTitles()[NameColumn], resultColumnTitles()[MomentColumn]};
    for (lxw_col_t column = 0; column < 2; ++column)
        xlsx.worksheetWriteString(sheet, 0, column, titles[column].toUtf8().constData(), bold);
    for (std::size_t k = 0; k < numbers.size(); ++k)
        xlsx.worksheetWriteNumber(sheet, 0, lxw_col_t(k + 2), numbers[k], bold);
    xlsx.worksheetFreezePanes(sheet, 1, 2);
    lxw_row_t row = 0;
    results.forEachLine([&](const ResultLine& line) {
        ++row;
        xlsx.worksheetWriteString(sheet, row, NameColumn, line.name.toUtf8().constData(), nullptr);
        if (line.moment)
            xlsx.worksheetWriteString(sheet, row, MomentColumn,
                                      store::displayDateTime(*line.moment).toUtf8().constData(),
                                      nullptr);
        const auto answers = results.answersOf(line.id);
        if (!answers) return;
        for (const store::AttemptRow& answer : *answers) {
            const auto at = std::lower_bound(numbers.begin(), numbers.end(), answer.number);
            xlsx.worksheetWriteNumber(sheet, row, lxw_col_t(at - numbers.begin() + 2), answer.ball,
                                      nullptr);
        }
    });
    xlsx.worksheetSetColumn(sheet, NameColumn, MomentColumn, 22, nullptr);
}

}  // namespace

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether "_xHHHH_" begins at the place: the form in which a workbook's text escapes a character.
bool escapeAt(const QString& text, qsizetype at) {
    constexpr qsizetype kLength = 7;
    if (text.size() - at < kLength || text[at] != u'_' || text[at + 1] != u'x' ||
        text[at + kLength - 1] != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + kLength - 1; ++i)
        if (!isHexDigit(text[i])) return false;
    return true;
}

QString cellText(const QString& text) {
    if (!text.contains(QStringLiteral("_x"))) return text;
    QString cell;
    cell.reserve(text.size() + 6);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (escapeAt(text, i)) cell += QStringLiteral("_x005F");
        cell += text[i];
    }
    return cell;
}

double sheetDateTime(const store::DateTimeValue& moment) {
    // Day 1 is 1 January 1900; the sheets count a 29 February 1900 that never was, so later
    // days are one more.
    static const qint64 dayZero = QDate(1899, 12, 31).toJulianDay();
    static const qint64 firstAfterLeapDay = QDate(1900, 3, 1).toJulianDay();
    const qint64 julian = moment.date.toJulianDay();
    const qint64 day = julian - dayZero + (julian >= firstAfterLeapDay ? 1 : 0);
    const int seconds = moment.time.msecsSinceStartOfDay() / 1000;
    if (seconds == 0) return double(day);
    // Written with 16 digits, a time of day may come out a hair before its second: two units of
    // the last digit more (a few millionths of a second in this millennium) keep it at or after
    // the second and far from the next one.
    double lastDigit = 1e-16;
    for (qint64 whole = day; whole > 0; whole /= 10) lastDigit *= 10;
    return double(day) + seconds / 86400.0 + 2 * lastDigit;
}

QString sheetName(const QString& testName) {
    QString name;
    for (const QChar character : testName)
        name += QStringLiteral("[]:*?/\\").contains(character) ? QChar(u'_') : character;
    // An apostrophe may not open or close a sheet name.
    while (name.startsWith(u'\'')) name.remove(0, 1);
    name = name.left(kSheetNameLength);
    if (name.size() == kSheetNameLength && name.back().isHighSurrogate()) name.chop(1);
    while (name.endsWith(u'\'')) name.chop(1);
    return name.trimmed().isEmpty() ? QStringLiteral("Результаты") : name;
}

void writeXlsx(const ShownResults& results, const QString& file, const QString& target) {
    if (results.count() > kMostSheetResults)
        throw platform::EInOutError(
            QStringLiteral("В лист книги помещается не больше %1 результатов, а отобрано %2. "
                           "Сохраните их в CSV или отберите часть.")
                .arg(kMostSheetResults)
                .arg(results.count()));
    Workbook book(file, target);
    SheetWriter sheet(book, sheetName(results.testName()));
    sheet.writeTitles(resultColumnTitles());
    lxw_row_t row = 0;
    results.forEachLine([&](const ResultLine& line) { sheet.writeLine(++row, line); });
    sheet.setWidths();
    writeAnswerSheet(book, results);
    book.close();
}

}  // namespace results
