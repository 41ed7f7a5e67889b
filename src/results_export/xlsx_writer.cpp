#include "results_export/xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <vector>

#include "platform_core/error.h"
#include "results_export/libxlsxwriter.h"
#include "results_export/shown_results.h"

namespace results {
namespace {

constexpr int kSheetNameLength = 31;
// Excel keeps a cell's text to this many characters.
constexpr qsizetype kMostCellText = 32767;
// Widths in characters: a little room beside the longest text, and no column wider than this.
constexpr int kWidthRoom = 2;
constexpr int kWidestColumn = 80;
// Dates before this year have no date-time cell; they go as text.
constexpr int kFirstSheetYear = 1900;

enum Column : lxw_col_t { NameColumn, MomentColumn, BallColumn, GradeColumn };

[[noreturn]] void cannotWrite(const QString& target) {
    throw platform::EInOutError(
        QStringLiteral("Не удалось записать книгу «%1». Возможно, на диске не осталось места.")
            .arg(target));
}

// A workbook that is closed, and so written and freed, on every way out. It is written in
// constant memory: a sheet holds only its last row and hands it to a temporary file of its own
// once a later row is begun, so the rows of each sheet come top to bottom; two sheets may take
// turns row by row in one pass over the results. Widths and panes are kept until the close.
class Workbook {
  public:
    Workbook(const QString& file, const QString& target) : target_(target) {
        const QByteArray temporaryFolder = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(temporaryFolder.constData());
        workbook_ = libxlsxwriter().workbookNewOpt(QFile::encodeName(file).constData(), &options);
        if (!workbook_) cannotWrite(target_);
        bold_ = libxlsxwriter().workbookAddFormat(workbook_);
        libxlsxwriter().formatSetBold(bold_);
        moment_ = libxlsxwriter().workbookAddFormat(workbook_);
        libxlsxwriter().formatSetNumFormat(moment_, "dd.mm.yyyy hh:mm:ss");
    }
    ~Workbook() {
        if (workbook_) libxlsxwriter().workbookClose(workbook_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return workbook_; }
    lxw_format* bold() const { return bold_; }
    lxw_format* moment() const { return moment_; }

    void close() {
        const lxw_error result = libxlsxwriter().workbookClose(workbook_);
        workbook_ = nullptr;
        if (result != LXW_NO_ERROR) cannotWrite(target_);
    }

  private:
    QString target_;
    lxw_workbook* workbook_;
    lxw_format* bold_;
    lxw_format* moment_;
};

// Writes the cells of one sheet under a bold, frozen line of titles, a row at a time in the
// order of the rows, and keeps the width each column needs.
class SheetWriter {
  public:
    SheetWriter(Workbook& book, const QString& name, const QStringList& titles)
        : book_(book), widths_(size_t(titles.size()), 0) {
        sheet_ = libxlsxwriter().workbookAddWorksheet(book.get(), name.toUtf8().constData());
        for (lxw_col_t column = 0; column < lxw_col_t(titles.size()); ++column)
            writeText(0, column, titles[qsizetype(column)], book_.bold());
        libxlsxwriter().worksheetFreezePanes(sheet_, 1, 0);
    }

    void writeText(lxw_row_t row, lxw_col_t column, const QString& text,
                   lxw_format* format = nullptr) {
        const QString cell = text.left(kMostCellText);
        libxlsxwriter().worksheetWriteString(sheet_, row, column,
                                             cellText(cell).toUtf8().constData(), format);
        widen(column, cell.size());
    }

    void writeNumber(lxw_row_t row, lxw_col_t column, qint64 number) {
        libxlsxwriter().worksheetWriteNumber(sheet_, row, column, double(number), nullptr);
        widen(column, QString::number(number).size());
    }

    void writeMoment(lxw_row_t row, lxw_col_t column, const store::DateTimeValue& moment) {
        if (moment.date.year() < kFirstSheetYear)
            return writeText(row, column, store::displayDateTime(moment));
        libxlsxwriter().worksheetWriteNumber(sheet_, row, column, sheetDateTime(moment),
                                             book_.moment());
        widen(column, store::displayDateTime(moment).size());
    }

    // Once every row is written.
    void setWidths() {
        for (lxw_col_t column = 0; column < lxw_col_t(widths_.size()); ++column)
            libxlsxwriter().worksheetSetColumn(
                sheet_, column, column, std::min(widths_[column] + kWidthRoom, kWidestColumn),
                nullptr);
    }

  private:
    void widen(lxw_col_t column, qsizetype characters) {
        widths_[column] =
            std::max(widths_[column], int(std::min<qsizetype>(characters, kWidestColumn)));
    }

    Workbook& book_;
    lxw_worksheet* sheet_;
    std::vector<int> widths_;
};

void writeLine(SheetWriter& sheet, lxw_row_t row, const ResultLine& line) {
    sheet.writeText(row, NameColumn, line.name);
    if (line.moment) sheet.writeMoment(row, MomentColumn, *line.moment);
    if (!line.momentText.isEmpty()) sheet.writeText(row, MomentColumn, line.momentText);
    if (line.ball) sheet.writeNumber(row, BallColumn, *line.ball);
    if (!line.grade.isEmpty()) sheet.writeText(row, GradeColumn, line.grade);
}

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

}  // namespace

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
    SheetWriter sheet(book, sheetName(results.testName()), resultColumnTitles());
    lxw_row_t row = 0;
    results.forEachLine([&](const ResultLine& line) { writeLine(sheet, ++row, line); });
    sheet.setWidths();
    book.close();
}

}  // namespace results
