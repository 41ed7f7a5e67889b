// Windows on a 1280×1024 screen at the display scale the test runs with (QT_SCALE_FACTOR).
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "platform/form.h"
#include "test_main.h"

namespace {

constexpr QSize kScreen{1280, 1024};

// An unset or non-numeric variable leaves number false, and the screen then counts as unscaled.
double scaleFactor() {
    bool number = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&number);
    return number ? factor : 1.0;
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void theScreenIsScaled() {
        const QRect free = QApplication::primaryScreen()->availableGeometry();
        // QSize division rounds both sides: at a factor of 1.25 the expected size is 1024×819,
        // since 1024 / 1.25 is 819.2.
        QCOMPARE(free.size(), kScreen / scaleFactor());
    }

    // Places and sizes of the program's windows: the results list, the largest and the one
    // farthest to the right and down.
    void aWindowIsMovedAndShrunkOntoTheScreenOnlyWhereNeeded_data() {
        QTest::addColumn<QRect>("laidOut");
        // How a row ends depends on the scale: at 1 the largest window leaves room to spare on
        // 1280×1024, while at 2 the screen is 640×512 and 800×600 must shrink.
        QTest::newRow("results") << QRect(207, 114, 535, 404);
        QTest::newRow("largest") << QRect(0, 0, 800, 600);
        QTest::newRow("right and down") << QRect(480, 400, 520, 400);
    }
    void aWindowIsMovedAndShrunkOntoTheScreenOnlyWhereNeeded() {
        QFETCH(QRect, laidOut);
        platform::Form window(QStringLiteral("window"), QStringLiteral("Окно"));
        window.placeAt(laidOut.left(), laidOut.top());
        window.resize(laidOut.size());
        window.Show();
        const QRect free = QApplication::primaryScreen()->availableGeometry();
        const QRect outer(window.pos(), window.outerSize());
        // The intersection equals the whole rectangle exactly when the framed window lies inside
        // the free area, so a client area that would fit by itself can still take the other
        // branch.
        if (QRect(laidOut.topLeft(), laidOut.size() + platform::kStandardFrame).intersected(free) ==
            QRect(laidOut.topLeft(), laidOut.size() + platform::kStandardFrame)) {
            QCOMPARE(window.pos(), laidOut.topLeft());
            QCOMPARE(window.size(), laidOut.size());
        } else {
            QVERIFY2(free.contains(outer), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                          .arg(outer.x())
                                                          .arg(outer.y())
                                                          .arg(outer.width())
                                                          .arg(outer.height())));
            // Either side may shrink but not grow, even where the position had to change.
            QVERIFY(window.size().width() <= laidOut.width());
            QVERIFY(window.size().height() <= laidOut.height());
            // Shrunk only where it is larger than the screen.
            if (laidOut.width() + platform::kStandardFrame.width() <= free.width())
                QCOMPARE(window.width(), laidOut.width());
        }
        window.Hide();
    }
};

// The offscreen screen gets the size of the school's screens before the application starts.
int main(int argc, char** argv) {
    testsupport::prepareProcess();
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // A logicalDpi equal to logicalBaseDpi and a dpr of 1 add no scaling of their own, which
    // leaves the factor to QT_SCALE_FACTOR.
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"school\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                              "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(kScreen.width())
                   .arg(kScreen.height())
                   .toUtf8());
    // Closing flushes the buffered text; the platform plugin opens the file by name and has to
    // find all of it.
    file.close();
    // QApplication loads its platform plugin in the constructor, so the variable has to be set
    // before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication application(argc, argv);
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_fit.moc"
