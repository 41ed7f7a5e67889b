/*
 * Loads the workbook library at run time and collects the addresses of its functions in one table,
 * through which callers reach them.
 */
#include "results_export/libxlsxwriter.h"

#include "platform_core/shared_library.h"

using namespace Qt::StringLiterals;

namespace results {
namespace {

Libxlsxwriter load() {
    // Static, because the collected addresses point into the library and are used long after this
    // function returns.
    static platform::SharedLibrary library(u"xlsxwriter"_s, 4, u"записи книг Excel"_s);
    Libxlsxwriter functions{};
    library.resolve(functions.formatSetBold, "format_set_bold");
    library.resolve(functions.formatSetNumFormat, "format_set_num_format");
    library.resolve(functions.workbookAddFormat, "workbook_add_format");
    library.resolve(functions.workbookAddWorksheet, "workbook_add_worksheet");
    library.resolve(functions.workbookClose, "workbook_close");
    library.resolve(functions.workbookNewOpt, "workbook_new_opt");
    library.resolve(functions.worksheetFreezePanes, "worksheet_freeze_panes");
    library.resolve(functions.worksheetSetColumn, "worksheet_set_column");
    library.resolve(functions.worksheetWriteNumber, "worksheet_write_number");
    library.resolve(functions.worksheetWriteString, "worksheet_write_string");
    return functions;
}

}  // namespace

const Libxlsxwriter& libxlsxwriter() {
    // Filled once, even when several threads call first. If load throws, the variable stays unset
    // and the next call tries again.
    static const Libxlsxwriter functions = load();
    return functions;
}

}  // namespace results
