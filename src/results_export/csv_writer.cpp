#include "results_export/csv_writer.h"

#include <QIODevice>
#include <iterator>

#include "results_export/shown_results.h"

namespace results {
namespace {

constexpr char16_t kSeparator = u';';
const QString kLineEnd = QStringLiteral("\r\n");
// Text is handed to the device in chunks of about this many characters.
constexpr qsizetype kChunk = 1 << 16;

bool startsLikeFormula(const QString& text) {
    if (text.isEmpty()) return false;
    switch (text.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
            return true;
        default:
            return false;
    }
}

bool needsQuotes(const QString& text) {
    for (const QChar character : text)
        if (character == kSeparator || character == u'"' || character == u'\r' ||
            character == u'\n')
            return true;
    return false;
}

// Collects lines and passes them on as UTF-8 once a chunk is full. Cells go straight into the
// chunk: a million lines make no list or string of their own for a cell that needs no quotes.
class CsvOutput {
  public:
    explicit CsvOutput(QIODevice& device) : device_(device) { text_.reserve(kChunk + 1024); }

    void addTitles(const QStringList& titles) {
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (i > 0) text_ += kSeparator;
            addCell(titles[i]);
        }
        endLine();
    }

    void addLine(const ResultLine& line) {
        addCell(line.name);
        text_ += kSeparator;
        if (line.moment)
            addMoment(*line.moment);
        else
            addCell(line.momentText);
        text_ += kSeparator;
        if (line.ball) addNumber(*line.ball);
        text_ += kSeparator;
        addCell(line.grade);
        endLine();
    }

    bool flush() {
        ok_ = ok_ && device_.write(text_.toUtf8()) >= 0;
        text_.clear();
        return ok_;
    }

  private:
    void addCell(const QString& text) {
        if (startsLikeFormula(text) || needsQuotes(text))
            text_ += csvText(text);
        else
            text_ += text;
    }

    // Written in place, as the number and the date of a million lines make no string of their own.
    void addMoment(const store::DateTimeValue& moment) {
        if (!moment.date.isValid()) return;
        const qsizetype at = text_.size();
        text_.resize(at + store::kDisplayDateTimeLength);
        store::writeDisplayDateTime(moment, reinterpret_cast<char16_t*>(text_.data() + at));
    }

    void addNumber(qint64 number) {
        char16_t digits[24];
        char16_t* end = digits + std::size(digits);
        char16_t* first = end;
        const bool negative = number < 0;
        // In unsigned arithmetic, so that the smallest number has its opposite.
        quint64 rest = negative ? 0 - quint64(number) : quint64(number);
        do {
            *--first = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (negative) *--first = u'-';
        text_.append(reinterpret_cast<const QChar*>(first), end - first);
    }

    void endLine() {
        text_ += kLineEnd;
        if (text_.size() >= kChunk) flush();
    }

    QIODevice& device_;
    QString text_;
    bool ok_ = true;
};

}  // namespace

QString csvText(const QString& text) {
    const QString cell = startsLikeFormula(text) ? QStringLiteral("'") + text : text;
    if (!needsQuotes(cell)) return cell;
    QString quoted = cell;
    return QStringLiteral("\"") + quoted.replace(u'"', QStringLiteral("\"\"")) +
           QStringLiteral("\"");
}

bool writeCsv(const ShownResults& results, QIODevice& device) {
    if (device.write("\xEF\xBB\xBF") < 0) return false;
    CsvOutput output(device);
    output.addTitles(resultColumnTitles());
    results.forEachLine([&](const ResultLine& line) { output.addLine(line); });
    return output.flush();
}

}  // namespace results
