#pragma once

#include <xlsxwriter.h>

namespace results {

// The functions of the workbook library that the export calls. The library is loaded at the
// first workbook, not linked, so that the program does not load it at every start.
struct Libxlsxwriter {
    decltype(&::format_set_bold) formatSetBold;
    decltype(&::format_set_num_format) formatSetNumFormat;
    decltype(&::workbook_add_format) workbookAddFormat;
    decltype(&::workbook_add_worksheet) workbookAddWorksheet;
    decltype(&::workbook_close) workbookClose;
    decltype(&::workbook_new_opt) workbookNewOpt;
    decltype(&::worksheet_freeze_panes) worksheetFreezePanes;
    decltype(&::worksheet_set_column) worksheetSetColumn;
    decltype(&::worksheet_write_number) worksheetWriteNumber;
    decltype(&::worksheet_write_string) worksheetWriteString;
};

// The library's functions, loaded at the first call; fails with a platform::Error that names
// the library when it cannot be loaded.
const Libxlsxwriter& libxlsxwriter();

}  // namespace results
