#include "selection/sele.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>

#include "creation/create.h"
#include "editor/Options.h"
#include "os/os.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform/look.h"
#include "platform/tab_keys.h"
#include "platform_core/collation.h"
#include "platform_core/error.h"
#include "result_server/published_tests.h"
#include "result_server/result_server.h"
#include "results/resz.h"
#include "selection/old_test_prompt.h"
#include "shell/main.h"
#include "store/layout.h"
#include "testing/Teo.h"

namespace look = platform::look;

using namespace Qt::StringLiterals;

std::uint8_t MenuMode = 0;
QString TestName;
platform::FormSlot<Tpromt> promt;

void seleStart() {
    MenuMode = 0;
    TestName.clear();
}

namespace {

constexpr int kItemHeight = 13;

// The frame of a group box around its one control, which fills the rest of it.
constexpr int kGroupLeft = 2;
constexpr int kGroupTop = 15;

constexpr Qt::WindowFlags kSystemMenuOnly = Qt::Window | Qt::CustomizeWindowHint |
                                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                            Qt::WindowCloseButtonHint;

// Flat buttons that the mouse leaves the focus where it was; the keyboard reaches them.
QToolButton* speedButton(QWidget* parent, const QString& name, const QString& caption,
                         const QRect& rectangle) {
    auto* button = look::control<QToolButton>(parent, name, rectangle, caption);
    button->setAutoRaise(true);
    platform::keys::reachByKeys(button);
    // Raised on hover in the window's black, so that the lime caption stays readable.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, look::kBlack);
    button->setPalette(palette);
    return button;
}

// Items show the focus only with the selection: a list that was just filled has nothing chosen.
class NoFocusBandWithoutSelection : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected)) option->state &= ~QStyle::State_HasFocus;
    }
};

// The blue boxes with aqua text inside the group boxes.
const look::Appearance kBoxContents{.background = look::kBlue, .text = look::kAqua};

void fillGroupBox(QWidget* control, const QRect& box) {
    control->setGeometry(kGroupLeft, kGroupTop, box.width() - 2 * kGroupLeft,
                         box.height() - kGroupTop - kGroupLeft);
}

}  // namespace

Tpromt::Tpromt() : Form(u"promt"_s, u"Тест"_s) {
    setWindowFlags(kSystemMenuOnly);
    setFont(look::sans(11));
    look::setColours(this, look::kBlack, look::kLime);

    // The group boxes and what they hold are placed by resizeEvent.
    GroupBox1 = look::control<QGroupBox>(this, u"GroupBox1"_s, QRect(), u"Описание теста"_s);
    Text = look::control<QTextEdit>(GroupBox1, u"Text"_s, QRect(), QString(), kBoxContents);
    // Read, scrolled and never changed.
    Text->setReadOnly(true);
    Text->setFocusPolicy(Qt::TabFocus);
    Text->setAccessibleName(u"Описание теста"_s);
    platform::tabMovesFocus(Text);
    Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    GroupBox2 = look::control<QGroupBox>(this, u"GroupBox2"_s, QRect(), u"Доступные тесты"_s);
    Listtest =
        look::control<QListWidget>(GroupBox2, u"Listtest"_s, QRect(), QString(), kBoxContents);
    Listtest->setSelectionMode(QAbstractItemView::SingleSelection);
    Listtest->setSortingEnabled(false);
    Listtest->setUniformItemSizes(true);
    Listtest->setItemDelegate(new NoFocusBandWithoutSelection(Listtest));
    Listtest->setAccessibleName(u"Доступные тесты"_s);

    SpeedButton2 = speedButton(this, u"SpeedButton2"_s, u"Help"_s, {192, 128, 73, 25});
    SpeedButton1 = speedButton(this, u"SpeedButton1"_s, u"Далее>>"_s, {192, 160, 73, 25});
    Creat = speedButton(this, u"Creat"_s, u"Создать..."_s, {192, 192, 73, 22});
    SpeedButton2->setAccessibleName(u"Справка"_s);
    SpeedButton1->setAccessibleName(u"Далее"_s);
    Creat->setAccessibleName(u"Создать тест"_s);
    setTabOrder(Text, Listtest);
    setTabOrder(Listtest, SpeedButton2);
    setTabOrder(SpeedButton2, SpeedButton1);
    setTabOrder(SpeedButton1, Creat);

    placeAt(195, 128);
    resizeOuter(515, 400);
    connectHandlers();
}

void Tpromt::connectHandlers() {
    using platform::guarded;
    connect(Listtest, &QListWidget::itemSelectionChanged, this, guarded([this] {
                if (!Listtest->selectedItems().isEmpty()) ListtestClick();
            }));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Creat, &QToolButton::clicked, this, guarded([this] { CreatClick(); }));
    // Enter in the list goes on with the selected test, as "Далее>>" does.
    platform::keys::onKeys(Listtest, {Qt::Key_Return, Qt::Key_Enter},
                           [this] { SpeedButton1->click(); });
    // The list given the focus marks its first test current but chooses none: the first arrow
    // key chooses the current one, also when it is the only one.
    platform::keys::onKeys(
        Listtest, {Qt::Key_Down, Qt::Key_Up},
        [this] { Listtest->currentItem()->setSelected(true); },
        [this] { return Listtest->selectedItems().isEmpty() && Listtest->currentItem(); });
}

// The group boxes keep to the left and right edges and fill the height; the buttons stay.
void Tpromt::resizeEvent(QResizeEvent* event) {
    GroupBox1->setGeometry(0, 0, 193, height());
    GroupBox2->setGeometry(width() - 241, 0, 241, height());
    fillGroupBox(Text, GroupBox1->geometry());
    fillGroupBox(Listtest, GroupBox2->geometry());
    Form::resizeEvent(event);
}

void Tpromt::FormShow() {
    Creat->setVisible(MenuMode == 2);
    Text->clear();
    Listtest->clear();
    listTests();
    Listtest->setFocus();
}

namespace {

// The entries of the data root that are plain folders holding a question table. A conversion
// interrupted in a folder is finished first, or the test would be missing.
QStringList testFolders() {
    selection::recoverInterruptedConversions();
    QStringList names;
    for (const os::Entry& entry : os::listFolder(store::dataRoot()))
        if (store::isListedTest(entry)) names << entry.name;
    return names;
}

// A lab's learners run only what its server publishes; without the server they run nothing.
QStringList publishedOrNone(const store::server::ServerAddress& server) {
    try {
        return store::server::publishedTests(server);
    } catch (const platform::Error& error) {
        platform::Dialogs::current().error(error.text());
        return {};
    }
}

}  // namespace

// In a lab a learner's run comes from the server: its published tests are listed, whether or
// not the share holds their folders. Otherwise, and for the teacher's windows, the test
// folders. The alphabetical order is the one a Russian reader expects (neither the folder
// listing's nor the server's order means anything to the user).
void Tpromt::listTests() {
    QStringList names =
        runsFromServer() ? publishedOrNone(*store::server::resultServer()) : testFolders();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return platform::compareNames(a, b) < 0;
    });
    // A name cut at the list's edge is read whole in its tooltip.
    const int room = Listtest->viewport()->width() -
                     2 * Listtest->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, Listtest);
        item->setSizeHint({0, kItemHeight});
        if (Listtest->fontMetrics().horizontalAdvance(name) > room) item->setToolTip(name);
    }
}

void Tpromt::ListtestClick() {
    const QString ownDescription =
        store::inTestFolder(Listtest->selectedItems().first()->text(), store::kDescriptionFile);
    if (os::fileExists(ownDescription))
        store::loadDescription(*Text->document(), ownDescription);
    else if (os::fileExists(store::kDescriptionFile))
        store::loadDescription(*Text->document(), store::kDescriptionFile);
    else
        platform::Dialogs::current().message(u"Файл описания не найдён"_s);
}

void Tpromt::Button1Click() {
    const QList<QListWidgetItem*> selected = Listtest->selectedItems();
    if (selected.isEmpty()) {
        platform::Dialogs::current().message(u"Выберите тест в списке."_s);
        return;
    }
    TestName = selected.first()->text();
    if (!runsFromServer() && !acceptFolder()) return;
    if (MenuMode == 1) Test->Show();
    if (MenuMode == 2) Option->Show();
    if (MenuMode == 3) Res->Show();
    Hide();
}

bool Tpromt::runsFromServer() const {
    return MenuMode == 1 && store::server::resultServer().has_value();
}

// The chosen folder is a test, in the current format once the user agrees to convert it.
bool Tpromt::acceptFolder() {
    if (!store::isUsableTest(TestName)) {
        platform::Dialogs::current().message(u"Имя теста задано неверно"_s);
        return false;
    }
    return selection::convertIfOld(TestName);
}

void Tpromt::CreatClick() {
    Hide();
    Creator->Show();
}

void Tpromt::SpeedButton2Click() { os::shellOpen(store::helpPage(u"index.html"_s)); }

void Tpromt::FormClose() { Form1->Show(); }
