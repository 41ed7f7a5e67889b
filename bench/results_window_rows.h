#pragma once

#include <QtGlobal>

// What the results window's grid shows, for the benchmarks of the window itself.
namespace bench {

// The rows the grid shows now, read as it would read them to paint: its model holds the rows on
// screen.
qint64 readShownRows();

// How many rows the grid shows at a time while the window is shown.
int shownRowCount();

}  // namespace bench
