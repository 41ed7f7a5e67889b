/*
 * Builds the window in which a new test is created and carries out the creation. The constructor
 * places labels and controls at fixed coordinates and connects the handlers last. A description
 * file, picked in a dialog or typed as a path, is loaded into the text box, and it is the box's
 * text that later goes into the new folder. BitBtn1Click checks the name, makes the folder,
 * creates the tables one after another through Table1 and then saves the description; FormClose
 * leads back to Form1.
 */
#include "store/create/create.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "platform/core/error.h"
#include "platform/core/rich_text.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/look.h"
#include "platform/pictures.h"
#include "platform/tab_keys.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "shell/os/os.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

namespace look = platform::look;

using namespace Qt::StringLiterals;

// Stays null until it is assigned; the constructor does not do so.
TCreator* Creator = nullptr;

namespace {

const QString kDescriptionFilter = u"Файлы RTF|*.rtf|Файлы TXT|*.txt"_s;

// The parent owns and deletes the label, as it does the controls that the other helpers make.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption,
                  const QRect& geometry) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

// A line of the instruction block: together the five read as one yellow panel.
QLabel* makeInstruction(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& geometry) {
    QLabel* label = makeLabel(parent, name, caption, geometry);
    label->setFont(look::serif(16));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    look::setColours(label, look::kYellow, look::kRed);
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    look::setColours(edit, look::kBlue, look::kLime);
    return edit;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

// The check looks at the bare name and comes first, so a refused name leaves nothing on the disk.
void makeTestFolder(const QString& folder, const QString& name) {
    // A test must survive a copy to any disk: a name that some file system cannot hold, or that
    // looks the same as another one there ("Новый " and "Новый"), is refused.
    if (!os::isPortableName(name))
        throw platform::EInOutError(
            u"Не удаётся создать папку «%1»: недопустимое имя папки"_s.arg(folder));
    os::makeFolder(folder);
}

}  // namespace

// The order matters. Label3 is fitted with the window's font, so setFont comes first; resizeEvent
// uses GroupBox2 and RECaption, so the controls exist before the window is sized; connectHandlers
// needs the controls it connects.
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
    Labe = makeLabel(this, u"Labe"_s, u"Создание теста"_s, {368, 160, 80, 13});
    Label3 = makeLabel(this, u"Label3"_s, u"Путь к файлу описания теста (файл будет скопирован )"_s,
                       {0, 184, 281, 13});
    // The font is fitted to the label's 281 pixels; text and width are read back from the label,
    // so it must exist by now.
    Label3->setFont(look::fitted(font(), Label3->text(), Label3->width()));
    Label5 = makeLabel(this, u"Label5"_s, u"Имя папки, которая будет содержать тест"_s,
                       {0, 160, 216, 13});
    // The instruction lines start at 232, 248, 264, 280 and 296 and are 19 high, so each of the
    // upper four reaches 3 pixels into the next.
    Label6 = makeInstruction(
        this, u"Label6"_s, u"Если поля заполнены правильно, откроется окошко"_s, {0, 248, 351, 19});
    Label7 = makeInstruction(this, u"Label7"_s,
                             u"Скопируйте туда файлы теории (html-формат),          "_s,
                             {0, 264, 353, 19});
    Label8 =
        makeInstruction(this, u"Label8"_s,
                        u"связанные друг с другом                                               "_s,
                        {0, 280, 354, 19});
    Label4 = makeInstruction(
        this, u"Label4"_s, u"Для прикрепления  к тесту  теории нажмите сюда>"_s, {0, 232, 348, 19});
    Label9 = makeInstruction(this, u"Label9"_s,
                             u"Имя первого отображаемого файла index.html             "_s,
                             {0, 296, 354, 19});
    // The lines overlap by the depth of their letters' tails; each line above lies over the
    // empty top of the one below, so no tail is cut off.
    for (QLabel* line : {Label9, Label8, Label7, Label6, Label4}) line->raise();
}

void TCreator::makeControls() {
    Image1 = new platform::Image(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(368, 248, 81, 73);
    Image1->setStretch(true);
    Image1->setPicture(QImage(u":/arrow-create.bmp"_s));

    // No geometry is set for the box or its text here: resizeEvent gives both theirs.
    GroupBox2 = new QGroupBox(u"Файл описания теста"_s, this);
    GroupBox2->setObjectName(u"GroupBox2"_s);
    RECaption = new QTextEdit(GroupBox2);
    RECaption->setObjectName(u"RECaption"_s);
    look::setColours(RECaption, look::kBlue, look::kAqua);
    RECaption->setFont(look::sans(11));
    // A QTextEdit takes Tab as a character by default, which would stop the tab order set below at
    // its first control.
    platform::tabMovesFocus(RECaption);
    RECaption->setPlainText(
        u"Выводится при выборе теста.\n"
        u"Содержит ИМЯ автора, Название теста и т. д.\n"
        u"Представляет собой файл *.rtf"_s);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setGeometry(368, 176, 81, 13);
    ProgressBar1->setRange(0, 4);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // The trough in the face colour of buttons, so that the empty bar shows on the black window.
    look::setBackground(ProgressBar1, QApplication::palette().color(QPalette::Button));

    // The hints are kept but not shown: the window does not turn hint display on.
    BitBtn1 = makeButton(this, u"BitBtn1"_s, u"&Create"_s, {368, 192, 81, 25});
    BitBtn1->setIcon(QIcon(u":/glyph-retry.png"_s));
    BitBtn1->setStatusTip(u"Нажмите для создания теста"_s);
    BitBtn2 = makeButton(this, u"BitBtn2"_s, u"&Close"_s, {368, 224, 81, 25});
    BitBtn2->setIcon(QIcon(u":/glyph-close.png"_s));
    BitBtn2->setStatusTip(u"Перход в главное меню"_s);

    Edit3 = makeEdit(this, u"Edit3"_s, {0, 200, 337, 21});
    Button1 = makeButton(this, u"Button1"_s, u"..."_s, {336, 200, 25, 21});
    Dir = makeEdit(this, u"Dir"_s, {224, 160, 129, 21});
    Dir->setStatusTip(u"НЕ может быть пустым и содержать пробелы"_s);

    for (QPushButton* button : {BitBtn1, BitBtn2, Button1})
        look::setTextColour(button, look::kGreen);
    // Each call after this one starts with the control that ended the one before, so the pairs
    // form one chain from RECaption to Dir.
    setTabOrder(RECaption, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, Edit3);
    setTabOrder(Edit3, Button1);
    setTabOrder(Button1, Dir);

    // The window owns this object; BitBtn1Click sets its folder, type and file name before it
    // creates a table with it.
    Table1 = new store::Table(QString(), this);
    Table1->setObjectName(u"Table1"_s);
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
    // At a width of 460 the box is 460 by 153 and the text inside it 456 by 136, which leaves room
    // for the title and frame.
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
    loadDescription(path);
    // The path is shown after the load, so a file that fails to load leaves the former path
    // standing. A changed path also runs Edit3Change.
    Edit3->setText(path);
}

// Runs at every change of the text, so a path still being typed, which names no file yet, is
// passed over without an error.
void TCreator::Edit3Change() {
    if (os::fileExists(Edit3->text())) loadDescription(Edit3->text());
}

void TCreator::loadDescription(const QString& path) {
    platform::loadRichText(*RECaption->document(), os::resolve(path));
}

void TCreator::BitBtn1Click() {
    const QString name = Dir->text();
    if (name.isEmpty()) {
        platform::Dialogs::current().message(u"Имя тесто не существует"_s);
        return;
    }
    // The answer table is looked for, not the folder, so a folder without one does not count as a
    // test. The name is relative here, so the result depends on the current directory being the
    // data root, which Button1Click puts back after its dialog.
    if (os::fileExists(os::join(name, store::kAnswerTable))) {
        platform::Dialogs::current().message(u"Тест уже существует"_s);
        return;
    }
    const QString folder = os::join(store::dataRoot(), name);
    makeTestFolder(folder, name);
    // One object serves for all the tables: folder and type hold for the whole loop, while the
    // file name must be set before each CreateTable.
    Table1->SetDatabaseName(folder);
    Table1->SetTableType(store::TableType::Paradox);
    // Answer.db comes last: a folder that holds it counts as a complete test.
    for (const store::TableDefinition& table : store::testTables()) {
        Table1->SetTableName(table.fileName);
        Table1->CreateTable(table.fields, table.indexes);
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
    // An exception in the loop skips this line and the message, so success is reported after the
    // tables and the description. The box's present text is saved, with whatever the user has
    // changed in it.
    platform::saveRichText(*RECaption->document(), os::join(folder, store::kDescriptionFile));
    platform::Dialogs::current().message(u"Тест создан!"_s);
    promt->Show();
}

// Opens the folder for the name now in the field, which need not be the test created last.
void TCreator::Image1Click() { os::shellOpen(store::testFolderForShell(Dir->text())); }

void TCreator::FormClose() { Form1->Show(); }
