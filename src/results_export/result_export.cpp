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

void saveCsv(const ShownResults& results, const QString& path) {
    QSaveFile target(path);
    beginTarget(target);
    commitTarget(target, writeCsv(results, target));
}

// The workbook library writes a file by its name: it is given the name under which this process
// holds the save file's temporary file, which lies beside the target and, where the file system
// allows, has no name of its own, so that even a killed export leaves nothing behind.
void saveXlsx(const ShownResults& results, const QString& path) {
    QSaveFile target(path);
    beginTarget(target);
    writeXlsx(results, QStringLiteral("/proc/self/fd/%1").arg(target.handle()), path);
    commitTarget(target, true);
}

}  // namespace

QString exportFileFilter() { return QStringLiteral("Книга Excel|*.xlsx|Текст CSV|*.csv"); }

void exportResults(const ShownResults& results, const QString& path) {
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return saveXlsx(results, path);
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return saveCsv(results, path);
    fail(QStringLiteral("Файл «%1» не сохранён: выберите расширение .xlsx или .csv."), path);
}

}  // namespace results
