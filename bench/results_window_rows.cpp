/*
 * Reads each cell of the results grid's model as text and sums the lengths, starting from the row
 * count. Res and its grid's model must exist beforehand.
 */
#include "results_window_rows.h"

#include <QAbstractItemModel>

#include "data_controls/data_controls.h"
#include "results/resz.h"

namespace bench {

qint64 readShownRows() {
    const QAbstractItemModel* model = Res->DBGrid1->model();
    qint64 sum = model->rowCount();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            sum += model->index(row, column).data().toString().size();
    return sum;
}

int shownRowCount() { return Res->DBGrid1->model()->rowCount(); }

}  // namespace bench
