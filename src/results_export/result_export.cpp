#include "results_export/result_export.h"

#include <QSaveFile>

#include "platform_core/error.h"
#include "results_export/csv_writer.h"
#include "results_export/xlsx_writer.h"

namespace results {
namespace {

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

// The workbook library writes a file by its name: it is given the name under which this process
// holds the save file's temporary file, which lies beside the target and, where the file system
// allows, has no name of its own, so that even a killed export leaves nothing behind.
void saveXlsx(const QString& path, const XlsxWriting& write) {
    QSaveFile target(path);
    beginTarget(target);
    write(QStringLiteral("/proc/self/fd/%1").arg(target.handle()), path);
    commitTarget(target, true);
}

}  // namespace

QString exportFileFilter() { return QStringLiteral("Книга Excel|*.xlsx|Текст CSV|*.csv"); }

void saveByExtension(const QString& path, const std::function<bool(QIODevice&)>& csv,
                     const XlsxWriting& xlsx) {
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return saveXlsx(path, xlsx);
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return saveCsv(path, csv);
    fail(QStringLiteral("Файл «%1» не сохранён: выберите расширение .xlsx или .csv."), path);
}

void exportResults(const ShownResults& results, const QString& path) {
    saveByExtension(
        path, [&results](QIODevice& device) { return writeCsv(results, device); },
        [&results](const QString& book, const QString& target) {
            writeXlsx(results, book, target);
        });
}

}  // namespace results
