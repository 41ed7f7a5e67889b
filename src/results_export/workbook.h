#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "platform_core/error.h"
#include "results_export/libxlsxwriter.h"

namespace results {

// A workbook that is closed, and so written and freed, on every way out. It is written into
// `file`; failures name `target`, the file the user asked for. It is written in constant
// memory: a sheet holds only its last row and hands it to a temporary file of its own once a
// later row is begun, so the rows of each sheet must come top to bottom (two sheets may take
// turns); widths and panes are kept until the close.
class Workbook {
  public:
    Workbook(const QString& file, const QString& target) : target_(target) {
        const QByteArray temporaryFolder = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(temporaryFolder.constData());
        workbook_ = libxlsxwriter().workbookNewOpt(QFile::encodeName(file).constData(), &options);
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
