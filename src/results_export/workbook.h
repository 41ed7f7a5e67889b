#pragma once

#include <QFile>
#include <QString>

#include "platform_core/error.h"
#include "results_export/libxlsxwriter.h"

namespace results {

// A workbook that is closed, and so written and freed, on every way out. It is written into
// `file`; failures name `target`, the file the user asked for.
class Workbook {
  public:
    Workbook(const QString& file, const QString& target) : target_(target) {
        workbook_ = libxlsxwriter().workbookNew(QFile::encodeName(file).constData());
        if (!workbook_) cannotWrite();
    }
    ~Workbook() {
        if (workbook_) libxlsxwriter().workbookClose(workbook_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return workbook_; }

    void close() {
        const lxw_error result = libxlsxwriter().workbookClose(workbook_);
        workbook_ = nullptr;
        if (result != LXW_NO_ERROR) cannotWrite();
    }

  private:
    [[noreturn]] void cannotWrite() const {
        throw platform::EInOutError(
            QStringLiteral("Не удалось записать книгу «%1». Возможно, на диске не осталось места.")
                .arg(target_));
    }

    QString target_;
    lxw_workbook* workbook_;
};

}  // namespace results
