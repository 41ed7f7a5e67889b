/*
 * Lets the tests start a run, read the runner's window and build the boxes they expect. A Session
 * comes first, since it points the theory viewer at its recording pages; startRun then sets the
 * global TestName before it shows the runner.
 */
#include "session.h"

#include <QCoreApplication>
#include <QTest>

#include "control.h"
#include "data_controls/data_controls.h"
#include "selection/sele.h"
#include "testing/Teo.h"
#include "testing/tes.h"

using testsupport::control;

Session::Session() { Test->usePageView(&pages); }

// pages is destroyed right after this body, before the ProgramWorld base, so the viewer has to let
// go of it here.
Session::~Session() { Test->usePageView(nullptr); }

QString questionText() { return control<store::DBText>(tester, "DBText1")->text(); }

QPushButton* answerButton(int slot) {
    return tester->findChild<QPushButton*>(QStringLiteral("SpeedButton%1").arg(slot));
}

QStringList offeredAnswers() {
    QStringList captions;
    // isHidden() asks about the button itself; isVisible() would also be false whenever the window
    // is hidden.
    for (int slot = 1; slot <= kAnswerSlots; ++slot)
        if (!answerButton(slot)->isHidden()) captions << answerButton(slot)->text();
    return captions;
}

void startRun(const TestFolder& test) {
    TestName = test.name();
    tester->Show();
}

void letDraw() {
    QVERIFY(QTest::qWaitForWindowExposed(tester));
    QCoreApplication::processEvents();
}

ScriptedDialogs::Box nameBox() {
    return {ScriptedDialogs::Kind::Input, QStringLiteral("Введите своё имя"),
            QStringLiteral("Ваше имя:"), QStringLiteral("Аноним")};
}

Boxes finishBoxes(int score) {
    return {messageBox(QStringLiteral("Тест окончен. Баллов набрано") + QString::number(score)),
            nameBox()};
}

QStringList lines(const Boxes& boxes) {
    QStringList lines;
    for (const ScriptedDialogs::Box& box : boxes)
        lines << QString::number(int(box.kind)) + " | " + box.caption + " | " + box.text + " | " +
                     box.value;
    return lines;
}
