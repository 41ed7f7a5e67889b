/*
 * Puts the program's modal questions to the user through one replaceable Dialogs object, which
 * starts out as the Qt implementation. Callers reach it through current(), and install() swaps in
 * another. Each Qt box blocks until it is closed, and turns a cancelled answer into false or an
 * empty optional. File choices go through the pickers of file_dialog.h: filters are rewritten to
 * Qt's form on the way in, and a saved name may gain an extension on the way out.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

#include "platform/application.h"
#include "platform/file_dialog.h"
#include "platform_core/password_key.h"

namespace platform {
namespace {

// Returns the owning pointer by reference, so that install() can exchange it in place; the Qt
// boxes are created at the first call.
std::unique_ptr<Dialogs>& installed() {
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
    return dialogs;
}

// Null when no window of the program is active; the box then opens without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

// A box taller than the screen would hide its button: a long text shows its first lines, and
// the whole of it in the box's details, which scroll.
constexpr int kMaxShownLines = 20;

// Builds a single entry already in Qt's form, such as "(*.bmp *.png)" after the title, so
// openPicture() passes it on without toQtFilter().
QString pictureFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Все рисунки (%1)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

Dialogs& Dialogs::current() { return *installed(); }

// After the swap the parameter holds the previous dialogs, which now belong to the caller. A
// reference taken earlier from current() lives only as long as they do. The argument must not be
// null, since current() dereferences whatever is installed.
std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs) {
    std::swap(installed(), dialogs);
    return dialogs;
}

void QtDialogs::message(const QString& text) {
    // A closing line break counts as one more, empty line: 20 lines ending in a break split into
    // 21 parts and take the shortened form.
    const QStringList lines = text.split(u'\n');
    if (lines.size() <= kMaxShownLines) {
        QMessageBox::information(owner(), applicationTitle(), text, QMessageBox::Ok);
        return;
    }
    QMessageBox box(QMessageBox::Information, applicationTitle(),
                    lines.first(kMaxShownLines).join(u'\n') + QStringLiteral("\n…"),
                    QMessageBox::Ok, owner());
    box.setDetailedText(text);
    box.exec();
}

void QtDialogs::error(const QString& text) {
    QMessageBox::critical(owner(), applicationTitle(), text, QMessageBox::Ok);
}

bool QtDialogs::confirm(const QString& text) {
    // Cancel is the default button, so pressing Enter at once does not confirm.
    return QMessageBox::question(owner(), applicationTitle(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<bool> Dialogs::yesNoCancel(const QString&) { return std::nullopt; }

std::optional<bool> QtDialogs::yesNoCancel(const QString& text) {
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton,
                    owner());
    // The buttons have captions of their own, so the answer is read by comparing clickedButton()
    // with these pointers.
    QAbstractButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
    QAbstractButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(static_cast<QPushButton*>(yes));
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes) return true;
    if (box.clickedButton() == no) return false;
    return std::nullopt;
}

std::optional<QString> Dialogs::password(const QString&) { return std::nullopt; }

std::optional<QString> QtDialogs::input(const QString& title, const QString& prompt,
                                        const QString& value) {
    // Tells an empty text confirmed with OK from a cancelled box, since getText() returns an empty
    // string for the latter.
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner(), title, prompt, QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::password(const QString& prompt) {
    QInputDialog box(owner());
    box.setWindowTitle(applicationTitle());
    box.setLabelText(prompt);
    box.setTextEchoMode(QLineEdit::Password);
    const bool typed = box.exec() == QDialog::Accepted;
    QString boxText = box.textValue();
    // The caller's copy is its own: the box's text is wiped before the box goes.
    std::optional<QString> password;
    // Copying boxText the usual way would only share its buffer; building from pointer and length
    // allocates a separate one.
    if (typed) password = QString(boxText.constData(), boxText.size());
    wipeSecret(boxText);
    if (auto* edit = box.findChild<QLineEdit*>()) {
        QString editText = edit->text();
        wipeSecret(editText);
    }
    return password;
}

std::optional<QString> QtDialogs::openFile(const QString& filter) {
    return pickFile(toQtFilter(filter), false);
}

std::optional<QString> QtDialogs::openPicture() { return pickFile(pictureFilter(), true); }

std::optional<QString> Dialogs::saveFile(const QString&, const QString&) { return std::nullopt; }

std::optional<QString> QtDialogs::saveFile(const QString& filter, const QString& suggested) {
    QString chosen;
    // The picker fills chosen with the selected Qt filter entry, which decides the extension added
    // below.
    const std::optional<QString> path = pickSaveFile(toQtFilter(filter), suggested, chosen);
    if (!path) return std::nullopt;
    return withFilterExtension(*path, chosen);
}

QString toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Titles and patterns alternate, so the loop takes them in pairs. A last part without a
    // partner is dropped, and an empty filter gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString withFilterExtension(const QString& path, const QString& qtFilterEntry) {
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    // Captures the extension of the first pattern: "Title (*.a *.b)" gives ".a", so "report"
    // becomes "report.a". An entry such as "Title (*)" does not match, the capture is empty and
    // the path stays as typed.
    static const QRegularExpression extension(QStringLiteral("\\*(\\.[^ )]+)"));
    return path + extension.match(qtFilterEntry).captured(1);
}

}  // namespace platform
