#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>

#include "data_controls/data_controls.h"
#include "os/os.h"
#include "platform/guarded.h"
#include "platform/look.h"
#include "platform/tab_keys.h"
#include "platform_core/error.h"
#include "platform_core/files.h"
#include "store/graphic.h"

// The controls bound to one field: text, edit, memo and picture.
namespace store {
namespace {

QString shownMemo(const QString& stored) {
    QString text = stored;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The picture in a regular file: of the kind its extension names, else of the kind its content
// shows; a null image for anything else.
QImage readPicture(const QString& path) {
    std::optional<QByteArray> content = platform::readRegularFile(path);
    if (!content) return QImage();
    QBuffer buffer(&*content);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    reader.setAutoTransform(true);  // a photograph stands the way it was taken
    return reader.read();
}

// The keys that end a change of the record: Esc takes it back, Ctrl+S saves it, and so does
// Enter (with Ctrl in a memo, where Enter alone begins a line).
bool finishingKey(const FieldLink& link, const QKeyEvent& key, bool multiLine) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return link.finishEdit(false);
    if (key.key() == Qt::Key_S && modifiers == Qt::ControlModifier) return link.finishEdit(true);
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers saving = multiLine ? Qt::ControlModifier : Qt::NoModifier;
    return enter && modifiers == saving && link.finishEdit(true);
}

// A whole number as the integer fields hold it: digits, a minus only in front.
const QRegularExpression kWholeNumber(QStringLiteral("-?[0-9]{0,10}"));

}  // namespace

// --- DBText --------------------------------------------------------------------------------

DBText::DBText(QWidget* parent) : QLabel(parent) {}

void DBText::bind(DataSource* source, const QString& fieldName) {
    link_.bind(this, source, fieldName, [this] { showValue(); });
}

void DBText::setFitted(bool fitted) {
    designed_ = fitted ? std::optional(font()) : std::nullopt;
    showValue();
}

void DBText::showValue() {
    setText(link_.text());
    if (designed_) setFont(platform::look::fitted(*designed_, text(), width()));
}

// --- DBEdit --------------------------------------------------------------------------------

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent), wholeNumber_(new QRegularExpressionValidator(kWholeNumber, this)) {
    connect(this, &QLineEdit::textEdited, this,
            platform::guarded([this](const QString& text) { userEdited(text); }));
}

DBEdit::~DBEdit() {
    if (link_.source()) link_.source()->removeRecordWriters(this);
}

void DBEdit::bind(DataSource* source, const QString& fieldName) {
    if (link_.source()) link_.source()->removeRecordWriters(this);
    if (source) source->addRecordWriter(this, [this] { writeValue(); });
    link_.bind(this, source, fieldName, [this] { showValue(); });
}

void DBEdit::showValue() {
    if (writing_) return;
    dirty_ = false;
    Table* table = link_.openTable();
    const bool string = table && link_.field().type() == FieldType::String;
    setMaxLength(string ? link_.field().size() : 32767);
    const bool number = table && link_.field().type() == FieldType::Integer;
    setValidator(number ? wholeNumber_ : nullptr);
    setText(link_.text());
    // A value longer than the box shows its beginning, as it is read.
    setCursorPosition(0);
}

// The first keystroke on a browsing table begins its edit; refused, the text goes back.
void DBEdit::userEdited(const QString& text) {
    const int cursor = cursorPosition();
    if (!link_.beginEdit()) {
        showValue();
        return;
    }
    setText(text);
    setCursorPosition(cursor);
    dirty_ = true;
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (!finishingKey(link_, *event, false)) QLineEdit::keyPressEvent(event);
}

void DBEdit::writeValue() {
    if (!dirty_ || !link_.openTable()) return;
    const QScopedValueRollback writing(writing_, true);
    link_.write(this, text());
    dirty_ = false;
}

// --- DBMemo --------------------------------------------------------------------------------

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    platform::tabMovesFocus(this);
    connect(this, &QPlainTextEdit::textChanged, this, platform::guarded([this] { userChanged(); }));
}

DBMemo::~DBMemo() {
    if (link_.source()) link_.source()->removeRecordWriters(this);
}

void DBMemo::bind(DataSource* source, const QString& fieldName) {
    if (link_.source()) link_.source()->removeRecordWriters(this);
    if (source) source->addRecordWriter(this, [this] { writeValue(); });
    link_.bind(this, source, fieldName, [this] { showValue(); });
}

void DBMemo::showValue() {
    if (writing_) return;
    dirty_ = false;
    showing_ = true;
    setPlainText(shownMemo(link_.text()));
    showing_ = false;
}

void DBMemo::userChanged() {
    if (showing_) return;
    const QString text = toPlainText();
    const int cursor = textCursor().position();
    if (!link_.beginEdit()) {
        showValue();
        return;
    }
    if (toPlainText() != text) {  // beginning the edit showed the record anew
        showing_ = true;
        setPlainText(text);
        showing_ = false;
        QTextCursor restored = textCursor();
        restored.setPosition(std::min(cursor, int(text.size())));
        setTextCursor(restored);
    }
    dirty_ = true;
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (!finishingKey(link_, *event, true)) QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::writeValue() {
    if (!dirty_ || !link_.openTable()) return;
    const QScopedValueRollback writing(writing_, true);
    link_.write(this, toPlainText());
    dirty_ = false;
}

// --- DBImage -------------------------------------------------------------------------------

DBImage::DBImage(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void DBImage::bind(DataSource* source, const QString& fieldName) {
    link_.bind(this, source, fieldName, [this] { markStale(); });
}

void DBImage::setCentred(bool centred) {
    centred_ = centred;
    update();
}

void DBImage::setScaledDown(bool scaledDown) {
    scaledDown_ = scaledDown;
    update();
}

// Pictures are decoded when painted or asked for, so that a hidden window does not decode the
// picture of every record a scan passes.
void DBImage::markStale() {
    stale_ = true;
    update();
}

QImage DBImage::picture() const {
    if (stale_) {
        stale_ = false;
        const QByteArray stored = link_.openTable() ? link_.field().asBytes() : QByteArray();
        picture_ = pictureOf(stored);
        unreadable_ = picture_.isNull() && !stored.isEmpty();
    }
    return picture_;
}

void DBImage::LoadPicture(const QString& path) {
    const QImage loaded = readPicture(os::resolve(path));
    if (loaded.isNull())
        throw platform::EInvalidGraphic(
            QStringLiteral("Не удаётся прочитать картинку «%1»").arg(path));
    link_.field();  // a table that is closed fails here with its own error
    Table* table = link_.source()->table();
    if (table->state() == TableState::Browse) table->edit();
    link_.field().setAsBytes(graphicValue(loaded));
}

void DBImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    QImage shown;
    try {
        shown = picture();
    } catch (const platform::Error&) {
        return;  // painting must not open an error box; the area stays empty
    }
    if (unreadable_) {
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, kUnreadablePicture);
        return;
    }
    if (shown.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centred_ ? placeOf(shown.size()) : rect(), shown);
}

QRect DBImage::placeOf(const QSize& picture) const {
    const bool larger = picture.width() > width() || picture.height() > height();
    QRect target(QPoint(),
                 scaledDown_ && larger ? picture.scaled(size(), Qt::KeepAspectRatio) : picture);
    target.moveCenter(rect().center());
    return target;
}

}  // namespace store
