#include "results_export/result_export.h"

#include <QSaveFile>
#include <QTemporaryFile>

#include "platform_core/error.h"
#include "results_export/csv_writer.h"
#include "results_export/xlsx_writer.h"

namespace results {
namespace {

constexpr qint64 kCopyChunk = 1 << 20;

[[noreturn]] void fail(const QString& text, const QString& path) {
    throw platform::EInOutError(text.arg(path));
}

void beginTarget(QSaveFile& target) {
    if (!target.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Не удалось создать файл «%1». Проверьте, что папка есть и в неё "
                            "можно записывать."),
             target.fileName());
}

void commitTarget(QSaveFile& target, bool written) {
    if (!written || !target.commit())
        fail(QStringLiteral("Не удалось записать файл «%1». Возможно, на диске не осталось "
                            "места."),
             target.fileName());
}

void saveCsv(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile target(path);
    beginTarget(target);
    commitTarget(target, write(target));
}

// The workbook writer makes a file of its own: it is written in the temporary folder first and
// copied into the target.
void saveXlsx(const QString& path, const std::function<void(const QString&)>& write) {
    QSaveFile target(path);
    beginTarget(target);
    QTemporaryFile book;
    if (!book.open()) fail(QStringLiteral("Не удалось создать временный файл для «%1»."), path);
    book.close();
    write(book.fileName());
    if (!book.open()) fail(QStringLiteral("Не удалось прочитать временный файл для «%1»."), path);
    bool written = true;
    while (written && !book.atEnd()) written = target.write(book.read(kCopyChunk)) >= 0;
    commitTarget(target, written);
}

}  // namespace

QString exportFileFilter() { return QStringLiteral("Книга Excel|*.xlsx|Текст CSV|*.csv"); }

void saveByExtension(const QString& path, const std::function<bool(QIODevice&)>& csv,
                     const std::function<void(const QString&)>& xlsx) {
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return saveXlsx(path, xlsx);
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return saveCsv(path, csv);
    fail(QStringLiteral("Файл «%1» не сохранён: выберите расширение .xlsx или .csv."), path);
}

void exportResults(const ShownResults& results, const QString& path) {
    saveByExtension(
        path, [&results](QIODevice& device) { return writeCsv(results, device); },
        [&results](const QString& book) { writeXlsx(results, book); });
}

}  // namespace results
