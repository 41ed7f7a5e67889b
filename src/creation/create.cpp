#include "creation/create.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "os/os.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform/look.h"
#include "platform/pictures.h"
#include "platform/tab_keys.h"
#include "platform_core/error.h"
#include "platform_core/rich_text.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

namespace look = platform::look;

using namespace Qt::StringLiterals;

platform::FormSlot<TCreator> Creator;

namespace {

const QString kDescriptionFilter = u"Файлы RTF|*.rtf|Файлы TXT|*.txt"_s;

// A line of the instruction block: together the five read as one yellow panel.
QLabel* instruction(QWidget* parent, const QString& name, const QRect& rectangle,
                    const QString& caption) {
    auto* label = look::control<QLabel>(
        parent, name, rectangle, caption,
        {.font = look::serif(16), .background = look::kYellow, .text = look::kRed});
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

const look::Appearance kEditLook{.background = look::kBlue, .text = look::kLime};
const look::Appearance kButtonLook{.text = look::kGreen};

void makeTestFolder(const QString& folder, const QString& name) {
    // A test must survive a copy to any disk: a name that some file system cannot hold, or that
    // looks the same as another one there ("Новый " and "Новый"), is refused.
    if (!os::isPortableName(name))
        throw platform::EInOutError(
            u"Не удаётся создать папку «%1»: недопустимое имя папки"_s.arg(folder));
    os::makeFolder(folder);
}

}  // namespace

TCreator::TCreator() : Form(u"Creator"_s, u"Создание теста"_s) {
    setFont(look::sans(11));
    look::setColours(this, look::kBlack, look::kGreen);
    makeLabels();
    makeControls();
    placeAt(192, 114);
    resizeOuter(468, 357);
    connectHandlers();
}

void TCreator::makeLabels() {
    Labe = look::control<QLabel>(this, u"Labe"_s, {368, 160, 80, 13}, u"Создание теста"_s);
    Label3 = look::control<QLabel>(this, u"Label3"_s, {0, 184, 281, 13},
                                   u"Путь к файлу описания теста (файл будет скопирован )"_s);
    Label3->setFont(look::fitted(font(), Label3->text(), Label3->width()));
    Label5 = look::control<QLabel>(this, u"Label5"_s, {0, 160, 216, 13},
                                   u"Имя папки, которая будет содержать тест"_s);
    Label6 = instruction(this, u"Label6"_s, {0, 248, 351, 19},
                         u"Если поля заполнены правильно, откроется окошко"_s);
    Label7 = instruction(this, u"Label7"_s, {0, 264, 353, 19},
                         u"Скопируйте туда файлы теории (html-формат),          "_s);
    Label8 =
        instruction(this, u"Label8"_s, {0, 280, 354, 19},
                    u"связанные друг с другом                                               "_s);
    Label4 = instruction(this, u"Label4"_s, {0, 232, 348, 19},
                         u"Для прикрепления  к тесту  теории нажмите сюда>"_s);
    Label9 = instruction(this, u"Label9"_s, {0, 296, 354, 19},
                         u"Имя первого отображаемого файла index.html             "_s);
    // The lines overlap by the depth of their letters' tails; each line above lies over the
    // empty top of the one below, so no tail is cut off.
    for (QLabel* line : {Label9, Label8, Label7, Label6, Label4}) line->raise();
}

void TCreator::makeControls() {
    Image1 = look::control<platform::Image>(this, u"Image1"_s, {368, 248, 81, 73});
    Image1->setStretch(true);
    Image1->setPicture(QImage(u":/arrow-create.bmp"_s));

    // The group box and its text are placed by resizeEvent.
    GroupBox2 = look::control<QGroupBox>(this, u"GroupBox2"_s, QRect(), u"Файл описания теста"_s);
    RECaption = look::control<QTextEdit>(
        GroupBox2, u"RECaption"_s, QRect(), QString(),
        {.font = look::sans(11), .background = look::kBlue, .text = look::kAqua});
    platform::tabMovesFocus(RECaption);
    RECaption->setPlainText(
        u"Выводится при выборе теста.\n"
        u"Содержит ИМЯ автора, Название теста и т. д.\n"
        u"Представляет собой файл *.rtf"_s);

    ProgressBar1 = look::control<QProgressBar>(this, u"ProgressBar1"_s, {368, 176, 81, 13});
    ProgressBar1->setRange(0, 4);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // The trough in the face colour of buttons, so that the empty bar shows on the black window.
    look::setBackground(ProgressBar1, QApplication::palette().color(QPalette::Button));

    // The hints are kept but not shown: the window does not turn hint display on.
    BitBtn1 = look::control<QPushButton>(this, u"BitBtn1"_s, {368, 192, 81, 25}, u"&Create"_s,
                                         kButtonLook);
    BitBtn1->setIcon(QIcon(u":/glyph-retry.png"_s));
    BitBtn1->setStatusTip(u"Нажмите для создания теста"_s);
    // Alt+C is "&Create"'s; the close button keeps its caption with the next letter marked.
    BitBtn2 = look::control<QPushButton>(this, u"BitBtn2"_s, {368, 224, 81, 25}, u"C&lose"_s,
                                         kButtonLook);
    BitBtn2->setIcon(QIcon(u":/glyph-close.png"_s));
    BitBtn2->setStatusTip(u"Перход в главное меню"_s);

    Edit3 = look::control<QLineEdit>(this, u"Edit3"_s, {0, 200, 337, 21}, QString(), kEditLook);
    Button1 =
        look::control<QPushButton>(this, u"Button1"_s, {336, 200, 25, 21}, u"..."_s, kButtonLook);
    Dir = look::control<QLineEdit>(this, u"Dir"_s, {224, 160, 129, 21}, QString(), kEditLook);
    Dir->setStatusTip(u"НЕ может быть пустым и содержать пробелы"_s);

    setTabOrder(RECaption, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, Edit3);
    setTabOrder(Edit3, Button1);
    setTabOrder(Button1, Dir);
    setTabOrder(Dir, Image1);
    nameControls();

    Table1 = new store::Table(QString(), this);
    Table1->setObjectName(u"Table1"_s);
}

void TCreator::nameControls() {
    RECaption->setAccessibleName(u"Файл описания теста"_s);
    Edit3->setAccessibleName(u"Путь к файлу описания теста"_s);
    Dir->setAccessibleName(u"Имя папки, которая будет содержать тест"_s);
    Button1->setAccessibleName(u"Выбрать файл описания"_s);
    BitBtn1->setAccessibleName(u"Создать тест"_s);
    BitBtn2->setAccessibleName(u"Закрыть"_s);
    Image1->setReachableByKeys(u"Открыть папку теста для файлов теории"_s);
    for (QPushButton* button : {BitBtn1, BitBtn2, Button1}) platform::keys::reachByKeys(button);
}

void TCreator::connectHandlers() {
    using platform::guarded;
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Edit3, &QLineEdit::textChanged, this, guarded([this] { Edit3Change(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { Close(); }));
    connect(Image1, &platform::Image::clicked, this, guarded([this] { Image1Click(); }));
}

// The description box keeps to the top and spans the width.
void TCreator::resizeEvent(QResizeEvent* event) {
    GroupBox2->setGeometry(0, 0, width(), 153);
    RECaption->setGeometry(2, 15, GroupBox2->width() - 4, GroupBox2->height() - 17);
    Form::resizeEvent(event);
}

// The file dialog may move the current directory, which is the data root: it is set back in
// every case, also when the load fails.
void TCreator::Button1Click() {
    const QString dataRoot = os::currentDirectory();
    try {
        chooseDescription();
    } catch (...) {
        os::setCurrentDirectory(dataRoot);
        throw;
    }
    os::setCurrentDirectory(dataRoot);
}

void TCreator::chooseDescription() {
    const std::optional<QString> chosen = platform::Dialogs::current().openFile(kDescriptionFilter);
    if (!chosen) return;
    const QString path = QDir::toNativeSeparators(*chosen);
    store::loadDescription(*RECaption->document(), path);
    Edit3->setText(path);
}

void TCreator::Edit3Change() {
    if (os::fileExists(Edit3->text()))
        store::loadDescription(*RECaption->document(), Edit3->text());
}

void TCreator::BitBtn1Click() {
    const QString name = Dir->text();
    if (name.isEmpty()) {
        platform::Dialogs::current().message(u"Имя тесто не существует"_s);
        return;
    }
    if (os::fileExists(store::relativeToRoot(name, store::kAnswerTable))) {
        platform::Dialogs::current().message(u"Тест уже существует"_s);
        return;
    }
    const QString folder = store::testFolder(name);
    makeTestFolder(folder, name);
    Table1->SetDatabaseName(folder);
    Table1->SetTableType(store::TableFormat::Paradox);
    // Answer.db comes last: a folder that holds it counts as a complete test.
    for (const store::TableDefinition& table : store::testTables()) {
        Table1->SetTableName(table.fileName);
        Table1->createTable(table.fields, table.indexes);
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
    platform::saveRichText(*RECaption->document(),
                           store::inTestFolder(name, store::kDescriptionFile));
    platform::Dialogs::current().message(u"Тест создан!"_s);
    promt->Show();
}

void TCreator::Image1Click() { os::shellOpen(store::testFolderForShell(Dir->text())); }

void TCreator::FormClose() { Form1->Show(); }
