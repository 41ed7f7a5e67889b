// The colours of every window in the windows' own scheme and in high contrast.
#include <QApplication>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <optional>

#include "creation/create.h"
#include "editor/Options.h"
#include "platform/contrast.h"
#include "platform/look.h"
#include "program_world.h"
#include "results/resz.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/settings.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

using namespace Qt::StringLiterals;
namespace look = platform::look;

namespace {

// The guidelines' relative luminance and contrast ratio, worked out here on their own.
double relativeLuminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double ratio(const QColor& a, const QColor& b) {
    const double x = relativeLuminance(a) + 0.05, y = relativeLuminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// The program with its settings file written before it starts.
struct World {
    explicit World(const QByteArray& settings) {
        root.writeFile(store::kSettingsFile, settings);
        program.emplace(shell::DataRootChoice{});
    }
    testsupport::TemporaryDataRoot root;
    testsupport::ScriptedDialogs dialogs;
    testsupport::ShellOpenRecorder shell;
    std::optional<shell::Program> program;
};

QList<QWidget*> programWindows() {
    return {Form1.get(),  promt.get(), Option.get(), Test.get(),   tester.get(),
            rezult.get(), Res.get(),   FImage.get(), Creator.get()};
}

// The control's path of names from its window, the unnamed ones by their class.
QString where(const QWidget* control) {
    QStringList path;
    for (const QWidget* step = control; step; step = step->parentWidget())
        path.prepend(step->objectName().isEmpty()
                         ? QString::fromLatin1(step->metaObject()->className())
                         : step->objectName());
    return path.join(u"/"_s);
}

// Every text of every control against its background, and every focus frame against what it
// lies on, below the least the high scheme promises: "window/control (class): role 1.6".
QStringList faintPairs() {
    QStringList faint;
    for (QWidget* window : programWindows()) {
        window->ensurePolished();
        QList<QWidget*> controls = window->findChildren<QWidget*>();
        controls.prepend(window);
        for (QWidget* control : controls) {
            control->ensurePolished();
            // The grid's titles are painted in their style sheet's aqua on blue (6.9:1).
            if (!look::paintsFromPalette(control)) continue;
            const QPalette palette = control->palette();
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                for (const look::TextPair& pair : look::textPairs(control)) {
                    const QColor text = palette.color(group, pair.text);
                    const QColor background = palette.color(group, pair.background);
                    if (const double r = ratio(text, background); r < look::kLeastTextContrast)
                        faint << where(control) +
                                     u": %1 on %2 %3"_s.arg(text.name(), background.name())
                                         .arg(r, 0, 'f', 1);
                }
                const double mark = ratio(look::focusMark(palette, group),
                                          palette.color(group, look::focusSurface(control)));
                if (mark < look::kLeastMarkContrast)
                    faint << where(control) + u": focus %1"_s.arg(mark, 0, 'f', 1);
            }
        }
    }
    return faint;
}

// The text colours of every control that already stand out from their backgrounds.
QMap<QString, QColor> clearTexts() {
    QMap<QString, QColor> clear;
    for (QWidget* window : programWindows()) {
        QList<QWidget*> controls = window->findChildren<QWidget*>();
        controls.prepend(window);
        for (QWidget* control : controls) {
            control->ensurePolished();
            if (!look::paintsFromPalette(control)) continue;
            const QPalette palette = control->palette();
            for (const look::TextPair& pair : look::textPairs(control))
                if (ratio(palette.color(pair.text), palette.color(pair.background)) >=
                    look::kLeastTextContrast)
                    clear.insert(where(control) + u" role %1"_s.arg(pair.text),
                                 palette.color(pair.text));
        }
    }
    return clear;
}

// The text colour the results grid paints its cells in, on the cells' own background.
std::pair<QColor, QColor> gridCell() {
    auto* grid = Res->findChild<QTableView*>();
    QStyleOptionViewItem option;
    option.initFrom(grid);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegate());
    struct Open : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    static_cast<Open*>(delegate)->initStyleOption(&option, QModelIndex());
    return {option.palette.color(QPalette::Text), option.backgroundBrush.color()};
}

}  // namespace

class ContrastTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The windows keep their layouts' colours, the faint pairs among them, unless asked.
    void theWindowsOwnColoursStayByDefault_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("no setting") << QByteArray();
        QTest::newRow("normal") << QByteArray("[view]\ncontrast = normal\n");
    }
    void theWindowsOwnColoursStayByDefault() {
        QFETCH(QByteArray, settings);
        World world(settings);
        QVERIFY(!look::highContrast());
        QVERIFY(!faintPairs().isEmpty());
        auto* label = Creator->findChild<QLabel*>(u"Label6"_s);
        QCOMPARE(label->palette().color(QPalette::WindowText), look::kRed);
        QCOMPARE(label->palette().color(QPalette::Window), look::kYellow);
        QCOMPARE(gridCell(), std::pair(look::kLime, look::kGreen));
        QCOMPARE(Option->palette().color(QPalette::Window), look::kBlack);
    }

    void highContrastRaisesEveryPairAndKeepsTheLayout() {
        QRect labelPlace;
        QMap<QString, QColor> clear;
        {
            World world({});
            labelPlace = Creator->findChild<QLabel*>(u"Label6"_s)->geometry();
            clear = clearTexts();
        }
        World world("[view]\ncontrast = high\n");
        QVERIFY(look::highContrast());
        const QStringList faint = faintPairs();
        for (const QString& pair : faint) qWarning().noquote() << pair;
        QVERIFY(faint.isEmpty());
        const auto [text, background] = gridCell();
        QVERIFY(ratio(text, background) >= look::kLeastTextContrast);
        QCOMPARE(background, look::kGreen);
        // Backgrounds and places stay; only the texts change their shade.
        auto* label = Creator->findChild<QLabel*>(u"Label6"_s);
        QCOMPARE(label->palette().color(QPalette::Window), look::kYellow);
        QCOMPARE(label->palette().color(QPalette::WindowText).hue(), look::kRed.hue());
        QCOMPARE(label->geometry(), labelPlace);
        // What could be read before keeps its colour.
        const QMap<QString, QColor> clearNow = clearTexts();
        for (auto text = clear.cbegin(); text != clear.cend(); ++text)
            QVERIFY2(clearNow.value(text.key()) == text.value(),
                     qPrintable(text.key() + u" "_s + text.value().name() + u" "_s +
                                clearNow.value(text.key()).name()));
    }

    // A palette set while the program runs, as a hint's, is raised too.
    void coloursSetLaterAreRaised() {
        World world("[view]\ncontrast = high\n");
        auto* hint = Form1->findChild<QLabel*>(u"Label1"_s);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, look::kGreen);
        palette.setColor(QPalette::Window, look::kBlack);
        hint->setPalette(palette);
        QVERIFY(ratio(hint->palette().color(QPalette::WindowText), look::kBlack) >= 4.5);
    }

    void aWrongValueIsNamedAndTheWindowsKeepTheirColours() {
        World world("[view]\ncontrast = yes\n");
        QVERIFY(!look::highContrast());
        QVERIFY(world.dialogs.takeTexts().join(u" "_s).contains(u"high или normal"_s));
    }
};

EKZ_TEST_MAIN(ContrastTest)
#include "test_contrast.moc"
