// What a reader of the screen and a user of the keyboard find in each window.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QTabBar>
#include <QTest>

#include "creation/create.h"
#include "editor/Options.h"
#include "program_world.h"
#include "results/resz.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

using namespace Qt::StringLiterals;

namespace {

// The nine windows, each made by its first use.
QList<QWidget*> programWindows() {
    return {Form1.get(),  promt.get(), Option.get(), Test.get(),   tester.get(),
            rezult.get(), Res.get(),   FImage.get(), Creator.get()};
}

// Focusable controls without a name, as "parent/control (class)". The rows of lists and grids
// are named by the data they show.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed) {
    // Walks the tree depth first and checks the children, not the node it was given. An item or
    // cell role is skipped together with everything below it, because the continue comes before
    // the recursion.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) continue;
        const QAccessible::Role role = child->role();
        if (role == QAccessible::ListItem || role == QAccessible::Cell ||
            role == QAccessible::Row || role == QAccessible::ColumnHeader ||
            role == QAccessible::RowHeader)
            continue;
        // A name made of spaces alone counts as missing, since it is trimmed before the test.
        if (child->state().focusable && child->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = child->object();
            // An entry is the control's own object name with its class, such as "edit
            // (QLineEdit)". An interface with no QObject behind it has neither and is noted as a
            // question mark.
            unnamed << (object ? object->objectName() + u" ("_s +
                                     QString::fromLatin1(object->metaObject()->className()) + u")"_s
                               : u"?"_s);
        }
        collectUnnamed(child, unnamed);
    }
}

// The letters that Alt takes to controls of the window, with the texts that claim each.
QMultiMap<QKeySequence, QString> accelerators(QWidget* window) {
    // A multimap keeps each claimant of a letter, where a plain map would let the last one replace
    // the others and hide the clash. A text such as "&Open" yields Alt+O; a text with no marked
    // letter yields an empty sequence and is left out.
    QMultiMap<QKeySequence, QString> claimed;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const QKeySequence letter = QKeySequence::mnemonic(button->text());
        if (!letter.isEmpty()) claimed.insert(letter, button->text());
    }
    // Tabs are not buttons, so the search above misses them, yet their letters compete for the
    // same Alt keys.
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
        for (int tab = 0; tab < tabs->count(); ++tab) {
            const QKeySequence letter = QKeySequence::mnemonic(tabs->tabText(tab));
            if (!letter.isEmpty()) claimed.insert(letter, tabs->tabText(tab));
        }
    return claimed;
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void windowsAreWindowsWithTheirCaptions() {
        testsupport::ProgramWorld world;
        for (QWidget* window : programWindows()) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(window);
            QVERIFY(node);
            QCOMPARE(node->role(), QAccessible::Window);
            QCOMPARE(node->text(QAccessible::Name), window->windowTitle());
        }
    }

    void everyFocusableControlHasAName() {
        testsupport::ProgramWorld world;
        // Called for its effect, with the list dropped: the windows are made on first use and
        // would otherwise be absent from the top-level widgets below.
        programWindows();
        // Goes through the application's top-level widgets rather than the nine windows, so any
        // other one that exists by now is checked too.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QStringList unnamed;
            collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
            QVERIFY2(unnamed.isEmpty(),
                     qPrintable(window->objectName() + u": "_s + unnamed.join(u", "_s)));
        }
    }

    // The zones and the arrows are pressed by a reader's action as by a click.
    void picturesAndZonesArePressable() {
        testsupport::ProgramWorld world;
        // The element type is written out so that pointers to different widget classes all convert
        // to QWidget pointers.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 Form1->Test, Form1->Options, Form1->re, Form1->Exit, Test->left, Test->right}) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
            QCOMPARE(node->role(), QAccessible::Button);
            QVERIFY(!node->text(QAccessible::Name).isEmpty());
            // The interface may be null for a control that offers no actions, so it is checked
            // before use. The list must then hold the press action and nothing else.
            QVERIFY(node->actionInterface());
            QCOMPARE(node->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
        }
    }

    void noAcceleratorIsClaimedTwiceInAWindow() {
        testsupport::ProgramWorld world;
        for (QWidget* window : programWindows()) {
            const QMultiMap<QKeySequence, QString> claimed = accelerators(window);
            // Each letter is counted within one window, so two windows may use the same one. If
            // "&Open" and "&Options" shared a window, Alt+O would count 2, and the failure would
            // name the window and both texts.
            for (const QKeySequence& letter : claimed.uniqueKeys())
                QVERIFY2(claimed.count(letter) == 1,
                         qPrintable(window->objectName() + u": "_s +
                                    QStringList(claimed.values(letter)).join(u", "_s)));
        }
    }
};

EKZ_TEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
