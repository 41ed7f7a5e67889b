#include "platform/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "platform/application.h"
#include "platform_core/collation.h"

namespace platform {
namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
constexpr QSize kPreviewSize{160, 160};
// Wide enough for every column of the list, the date and time included.
constexpr int kDialogWidth = 760;

enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn };

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 байт").arg(bytes);
    static const QStringList units = {QStringLiteral("КБ"), QStringLiteral("МБ"),
                                      QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    double amount = double(bytes) / 1024;
    qsizetype unit = 0;
    for (; amount >= 1024 && unit + 1 < units.size(); ++unit) amount /= 1024;
    return kRussian.toString(amount, 'f', amount < 10 ? 1 : 0) + QLatin1Char(' ') + units[unit];
}

QString typeText(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("Папка");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("Файл")
                            : QStringLiteral("Файл «%1»").arg(suffix.toUpper());
}

// The file system's list as a Russian reader expects it. Dates have the form of every window.
class RussianFileList : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.column() == NameColumn)
            return QSortFilterProxyModel::data(index, role);
        const QFileInfo info = files()->fileInfo(mapToSource(index));
        switch (index.column()) {
            case SizeColumn:
                return info.isDir() ? QString() : sizeText(info.size());
            case TypeColumn:
                return typeText(info);
            case DateColumn:
                return info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            default:
                return QSortFilterProxyModel::data(index, role);
        }
    }

  protected:
    // Folders before files, names by the alphabet; the other columns as the file system sorts.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        if (left.column() != NameColumn) return QSortFilterProxyModel::lessThan(left, right);
        const QFileInfo a = files()->fileInfo(left);
        const QFileInfo b = files()->fileInfo(right);
        if (a.isDir() != b.isDir()) return (sortOrder() == Qt::AscendingOrder) == a.isDir();
        return compareNames(a.fileName(), b.fileName()) < 0;
    }

  private:
    const QFileSystemModel* files() const {
        return static_cast<const QFileSystemModel*>(sourceModel());
    }
};

// The size, type and date of each file in full; the name takes the rest of the width.
void showWholeColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>();
    if (!list) return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int column : {SizeColumn, TypeColumn, DateColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// The picture of a regular file, scaled down to fit the preview box; nothing for anything else.
// Only a regular file is opened: opening a pipe with no writer would wait for good.
QImage previewPicture(const QString& path) {
    if (!QFileInfo(path).isFile()) return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() &&
        (size.width() > kPreviewSize.width() || size.height() > kPreviewSize.height()))
        reader.setScaledSize(size.scaled(kPreviewSize - QSize(4, 4), Qt::KeepAspectRatio));
    return reader.read();
}

// The picture of the file under the cursor beside the list.
void addPreview(QFileDialog& dialog) {
    auto* layout = qobject_cast<QGridLayout*>(dialog.layout());
    if (!layout) return;
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFixedSize(kPreviewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    layout->addWidget(preview, 0, layout->columnCount(), layout->rowCount(), 1);
    // The list keeps the width it has without the preview.
    dialog.resize(dialog.width() + kPreviewSize.width() + 2 * layout->spacing(), dialog.height());
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) {
                         preview->setPixmap(QPixmap::fromImage(previewPicture(path)));
                     });
}

// Qt's own dialog, with its Russian translation and the Russian list of files.
void speakRussian(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(kRussian);
    dialog.setProxyModel(new RussianFileList(&dialog));
    dialog.resize(kDialogWidth, dialog.sizeHint().height());
    showWholeColumns(dialog);
}

std::optional<QString> picked(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace

std::optional<QString> pickFile(const QString& filter, bool preview) {
    QFileDialog dialog(QApplication::activeWindow(), applicationTitle(), QString(), filter);
    speakRussian(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (preview) addPreview(dialog);
    return picked(dialog);
}

std::optional<QString> pickSaveFile(const QString& filter, const QString& suggested,
                                    QString& chosenFilter) {
    QFileDialog dialog(QApplication::activeWindow(), applicationTitle(), suggested, filter);
    speakRussian(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const std::optional<QString> path = picked(dialog);
    chosenFilter = dialog.selectedNameFilter();
    return path;
}

}  // namespace platform
