/*
 * Shows the recorded results of one test in a grid, with a box below it for the sort order and the
 * least score. The grid, the box and the context menu all work on one table: a picked order or a
 * typed score changes the table, and the grid displays it through the data source. Each showing
 * points the table to the folder of the current test and opens it; hiding closes it and brings
 * Form1 back.
 */
#include "results/resz.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "data_controls/data_controls.h"
#include "platform/contrast.h"
#include "platform/guarded.h"
#include "platform/look.h"
#include "platform_core/error.h"
#include "results/results_menu.h"
#include "results_export/shown_results.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

// The item number of the sort box is used directly as the position here, so the items added in
// createSelectionBox and these names must be reordered together.
const std::array<QString, 3> IndexNames = {store::ResultSchema::kNameIndex,
                                           store::ResultSchema::kDateTimeIndex,
                                           store::ResultSchema::kBallIndex};
platform::FormSlot<TRes> Res;

namespace {

using platform::look::kAqua;
using platform::look::kBlack;
using platform::look::kBlue;
using platform::look::kGreen;
using platform::look::kLime;
namespace look = platform::look;
using platform::look::setColours;

// The desktop colour of the classic window scheme, which the sort box takes.
const QColor kDesktop(0x00, 0x80, 0x80);

// The sort box is drawn as a button and takes this face.
void setFace(QWidget* widget, const QColor& background, const QColor& text) {
    setColours(widget, background, text);
    // The palette is fetched after setColours, so that the added button colour joins the colours
    // just set instead of replacing them with older ones.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Button, background);
    widget->setPalette(palette);
}

// The fixed cells in one blue, titles aqua and never bold, in a font small enough for the
// narrowest title ("Набранные баллы" in its 95 pixels).
void setTitles(QHeaderView* header) {
    // Qt makes the titles of selected cells bold, and bold text would be wider than the width the
    // font is fitted to below.
    header->setHighlightSections(false);
    header->setStyleSheet(
        QStringLiteral("QHeaderView { background: #0000FF; }"
                       "QHeaderView::section { background: #0000FF; color: #00FFFF;"
                       " border: none; border-right: 1px solid #000080;"
                       " border-bottom: 1px solid #000080; padding: 0 2px; }"));
    // Leaves 89 of the 95 pixels for the text, which covers the padding of 2 on each side and the
    // border of 1 from the style sheet.
    constexpr int kNarrowest = 95 - 2 * 3;
    header->setFont(look::fitted(header->font(), QStringLiteral("Набранные баллы"), kNarrowest));
}

// Cells of every column: green with lime text, on the black of the grid.
class ColumnLook : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base class fills the option from the model and may set the same colours, so it has
        // to run before they are overridden.
        QStyledItemDelegate::initStyleOption(option, index);
        option->backgroundBrush = kGreen;
        option->palette.setColor(QPalette::Text, look::readable(kLime, kGreen));
    }
};

}  // namespace

TRes::TRes() : Form(QStringLiteral("Res"), QStringLiteral("Все результаты")) {
    // Naming the buttons one by one leaves the window without minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    placeAt(207, 114);
    resize(535, 404);
    setFont(platform::look::sans(11));
    // The order matters: the grid binds to the data source made with the table, and the layout,
    // tab order and handlers below need all the controls to exist.
    createTable();
    createGrid();
    createSelectionBox();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the grid has a stretch factor, so it takes all the height gained when the window grows,
    // while the box keeps its 60 pixels. At the starting size that is 344 + 60 = 404.
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(GroupBox1);
    QWidget::setTabOrder(DBGrid1, ComboBox1);
    QWidget::setTabOrder(ComboBox1, Edit1);
    DBGrid1->setAccessibleName(QStringLiteral("Результаты тестирования"));
    ComboBox1->setAccessibleName(QStringLiteral("Сортировать по"));
    // The drop-down list is a widget of its own and does not take over the name of the box.
    ComboBox1->view()->setAccessibleName(QStringLiteral("Сортировать по"));
    Edit1->setAccessibleName(QStringLiteral("Отбор: баллов не меньше"));
    connectHandlers();
    // No pointer is kept, because the menu is a child of the grid and is deleted with it.
    new results::ResultsMenu(DBGrid1, Table1);
}

void TRes::createTable() {
    Table1 = new store::Table(QStringLiteral("USER.DB"), this);
    Table1->setObjectName(QStringLiteral("Table1"));
    DataSource1 = new store::DataSource(Table1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
}

void TRes::createGrid() {
    DBGrid1 = look::control<store::DBGrid>(this, QStringLiteral("DBGrid1"), {0, 0, 535, 344},
                                           QString(), {.background = kBlack, .text = kLime});
    // Only the score column gets a width here; setTitles fits the header font to these same 95
    // pixels, so the two numbers must change together.
    DBGrid1->bind(DataSource1,
                  {{store::ResultSchema::kName, QStringLiteral("Имя тестируемого")},
                   {store::ResultSchema::kDateTime, QStringLiteral("Дата/Время")},
                   {store::ResultSchema::kBall, QStringLiteral("Набранные баллы"), 95}});
    setTitles(DBGrid1->horizontalHeader());
    // A view does not take ownership of its delegate, so the grid is made its parent to have it
    // deleted.
    DBGrid1->setItemDelegate(new ColumnLook(DBGrid1));
    // One line of text per row, cut at the column's edge.
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
}

void TRes::createSelectionBox() {
    GroupBox1 = look::control<QGroupBox>(this, QStringLiteral("GroupBox1"), {0, 344, 535, 60},
                                         QStringLiteral("Отбор и сортировка"),
                                         {.background = kBlack, .text = kGreen});
    GroupBox1->setFixedHeight(60);
    Label1 = look::control<QLabel>(GroupBox1, QStringLiteral("Label1"), QPoint(8, 24),
                                   QStringLiteral("Сортировать по"));
    ComboBox1 = look::control<QComboBox>(GroupBox1, QStringLiteral("ComboBox1"), {96, 22, 145, 21});
    ComboBox1->addItems({QStringLiteral("Имени"), QStringLiteral("Дате/Времени"),
                         QStringLiteral("Набранным баллам")});
    setFace(ComboBox1, kDesktop, kAqua);
    setColours(ComboBox1->view(), kDesktop, kAqua);
    Label2 = look::control<QLabel>(GroupBox1, QStringLiteral("Label2"), QPoint(256, 24),
                                   QStringLiteral("Баллов больше, чем "));
    Edit1 = look::control<QLineEdit>(GroupBox1, QStringLiteral("Edit1"), {368, 22, 161, 21},
                                     QString(), {.background = kBlue, .text = kAqua});
}

void TRes::connectHandlers() {
    // Only a pick by the user changes the order; setting the item from code does not.
    connect(ComboBox1, &QComboBox::activated, this,
            platform::guarded([this] { ComboBox1Change(); }));
    // Unlike the sort box, this signal also comes when code sets the text, and it comes at every
    // keystroke, so the filter follows the typing.
    connect(Edit1, &QLineEdit::textChanged, this, platform::guarded([this] { Edit1Change(); }));
}

void TRes::FormShow() {
    // The folder is set again at each showing, since another test may have been chosen, and before
    // open(), which needs to know where to look.
    Table1->SetDatabaseName(store::testFolder(TestName));
    Table1->open();
    // The order the table already has stays until the user picks one.
    ComboBox1->setCurrentIndex(0);
}

void TRes::FormHide() {
    Table1->close();
    Form1->Show();
}

void TRes::ComboBox1Change() {
    // at() checks the range: the -1 of a box with no current item becomes a huge number and throws
    // instead of reading outside the array.
    Table1->SetIndexName(IndexNames.at(std::size_t(ComboBox1->currentIndex())));
}

// "Ball >=" and the text exactly as typed; an invalid text leaves the filter off. A sign alone
// is a number still being typed.
void TRes::Edit1Change() {
    // The filter goes off before anything else, so every early way out of this method leaves all
    // results visible. Typing "-5" first shows everything at "-" and filters only once the digit
    // is there.
    Table1->SetFiltered(false);
    const QString typed = Edit1->text();
    if (typed.isEmpty() || typed == QStringLiteral("-") || typed == QStringLiteral("+")) return;
    try {
        Table1->SetFilter(results::kLeastBallFilter + typed);
    } catch (const platform::EDatabaseError&) {
        // Replaces the table's own message with one that quotes the typed text, keeping the
        // exception type. The filter stays off because the last line is not reached.
        throw platform::EDatabaseError(
            QStringLiteral("Отбор по баллам: «%1» не является целым числом баллов").arg(typed));
    }
    Table1->SetFiltered(true);
}
