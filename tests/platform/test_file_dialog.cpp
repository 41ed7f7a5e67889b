/*
 * Checks that the file dialog previews a picture but not a named pipe, by steering the modal
 * dialog from a timer while pickFile() waits for it.
 */
#include <sys/stat.h>

#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/file_dialog.h"
#include "test_main.h"

class FileDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // A pipe under a picture's name, opened for its preview, would hold the dialog until some
    // program wrote to it.
    void previewShowsRegularFilesOnly() {
        QTemporaryDir folder;
        const QString picture = folder.filePath("picture.png");
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        const QString pipe = folder.filePath("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        // Both flags start at the opposite of what is expected, so the test fails if the timer's
        // function never runs.
        bool pictureShown = false;
        bool pipeShown = true;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* preview = dialog->findChild<QLabel*>("preview");
            // The picture comes first, so the pipe must also clear the preview already on show,
            // not merely fail to load.
            Q_EMIT dialog->currentChanged(picture);
            pictureShown = !preview->pixmap().isNull();
            Q_EMIT dialog->currentChanged(pipe);
            pipeShown = !preview->pixmap().isNull();
            // Closes the dialog without a choice, which ends the wait in pickFile() and makes it
            // return no file.
            dialog->reject();
        });
        QCOMPARE(platform::pickFile("Рисунки (*.png)", true), std::nullopt);
        QVERIFY(pictureShown);
        QVERIFY(!pipeShown);
    }
};

EKZ_TEST_MAIN(FileDialogTest)

#include "test_file_dialog.moc"
