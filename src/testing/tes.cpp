#include "testing/tes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "data_controls/data_controls.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/look.h"
#include "platform_core/error.h"
#include "result_server/result_server.h"
#include "result_server/server_run.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"
#include "testing/answer_button.h"
#include "testing/answer_gate.h"
#include "testing/answer_keys.h"
#include "testing/fitted_text.h"
#include "testing/ima.h"
#include "testing/ocenk.h"

namespace look = platform::look;

platform::FormSlot<Ttester> tester;

std::mt19937& RandomGenerator() {
    static std::mt19937 generator;
    return generator;
}

void tesStart() {
    RandomGenerator().seed(
        static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()));
}

namespace {

constexpr int kTickMilliseconds = 1000;
constexpr int kStatusPanelWidth = 170;
const QRect kQuestionBox(16, 0, 401, 41);

QPushButton* flatButton(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& geometry, const QColor& colour) {
    auto* button = look::control<QPushButton>(parent, name, geometry, caption,
                                              {.font = look::sans(11), .text = colour});
    button->setFlat(true);
    return button;
}

// Answer button k (1..8) with its design caption; the first one is 3 pixels shorter.
AnswerButton* answerButton(QWidget* parent, int slot) {
    const QString caption =
        slot == 1 ? QStringLiteral("Следующий вопрос") : QStringLiteral("Кнопка%1").arg(slot);
    const QRect geometry = slot == 1 ? QRect(16, 80, 400, 22) : QRect(16, 48 + 32 * slot, 400, 25);
    auto* button =
        look::place(new AnswerButton(caption, parent), QStringLiteral("SpeedButton%1").arg(slot),
                    geometry, {.font = look::sans(11), .text = look::kAqua});
    button->setFlat(true);
    return button;
}

// The name box comes back until the learner confirms a name that is not blank: the result
// table refuses a record without one, and the result would be lost.
QString askUserName() {
    const QString anonymous = QStringLiteral("Аноним");
    for (;;) {
        const std::optional<QString> typed = platform::Dialogs::current().input(
            QStringLiteral("Введите своё имя"), QStringLiteral("Ваше имя:"), anonymous);
        if (typed && !typed->trimmed().isEmpty()) return *typed;
    }
}

}  // namespace

Ttester::Ttester()
    : Form(QStringLiteral("tester"), QStringLiteral("Пройдите тестирование")),
      Table1(new store::Table(QStringLiteral("QUESTION.DB"), this)),
      Table2(new store::Table(QStringLiteral("ANSWER.DB"), this)),
      Question(new store::DataSource(Table1, this)),
      Answer(new store::DataSource(Table2, this)),
      gate_(new AnswerGate(this)) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    look::setBackground(this, look::kBlack);
    setFont(look::sans(11));
    placeAt(261, 103);
    setFixedSize(429, 386);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table2->setObjectName(QStringLiteral("Table2"));
    Question->setObjectName(QStringLiteral("Question"));
    Answer->setObjectName(QStringLiteral("Answer"));
    Table2->SetIndexName(store::AnswerSchema::kQidIndex);
    Table2->SetMasterSource(Table1, store::QuestionSchema::kQid);
    makeControls();
    const auto buttons = answerButtons();
    for (int k = 0; k < kAnswerSlots; ++k) {
        Answers[k].Button = buttons[k];
        gate_->watch(buttons[k]);
    }
    std::array<QAbstractButton*, kAnswerSlots> keyed{};
    std::copy(buttons.begin(), buttons.end(), keyed.begin());
    new AnswerKeys(this, keyed, ImaButton, *gate_);
    connectHandlers();
}

void Ttester::makeControls() {
    makeQuestionText();

    Counter =
        look::control<QLabel>(this, QStringLiteral("Counter"), QPoint(18, 44), QStringLiteral("2"),
                              {.font = look::serif(16, true), .text = look::kYellow});

    SpeedButton1 = answerButton(this, 1);
    SpeedButton2 = answerButton(this, 2);
    SpeedButton3 = answerButton(this, 3);
    SpeedButton4 = answerButton(this, 4);
    SpeedButton5 = answerButton(this, 5);
    SpeedButton6 = answerButton(this, 6);
    SpeedButton7 = answerButton(this, 7);
    SpeedButton8 = answerButton(this, 8);
    ImaButton =
        flatButton(this, QStringLiteral("ImaButton"), QStringLiteral("Показать картинку к вопросу"),
                   QRect(16, 336, 401, 25), look::kLime);

    // The status bar keeps the system's face colour, not the window's black.
    StatusBar1 =
        look::control<QStatusBar>(this, QStringLiteral("StatusBar1"), {0, 367, 429, 19}, QString(),
                                  {.background = QApplication::palette().color(QPalette::Button)});
    StatusBar1->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(QStringLiteral("Баллов набрано 0 "), StatusBar1);
    statusPanel_->setFixedWidth(kStatusPanelWidth);
    StatusBar1->addWidget(statusPanel_);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTickMilliseconds);
}

// The question's text lies in a box of its own, which scrolls a text too long for it.
void Ttester::makeQuestionText() {
    questionArea_ = new QScrollArea(this);
    questionArea_->setObjectName(QStringLiteral("QuestionArea"));
    questionArea_->setAccessibleName(QStringLiteral("Текст вопроса"));
    questionArea_->setGeometry(kQuestionBox);
    questionArea_->setFrameShape(QFrame::NoFrame);
    questionArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    questionArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    look::setBackground(questionArea_->viewport(), look::kBlack);
    DBText1 = look::place(new store::DBText, QStringLiteral("DBText1"),
                          QRect(QPoint(), kQuestionBox.size()),
                          {.font = look::serif(16), .text = look::kYellow});
    DBText1->setWordWrap(true);
    DBText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DBText1->bind(Question, store::QuestionSchema::kText);
    questionArea_->setWidget(DBText1);
}

void Ttester::connectHandlers() {
    using platform::guarded;
    connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, guarded([this] { SpeedButton3Click(); }));
    connect(SpeedButton4, &QPushButton::clicked, this, guarded([this] { SpeedButton4Click(); }));
    connect(SpeedButton5, &QPushButton::clicked, this, guarded([this] { SpeedButton5Click(); }));
    connect(SpeedButton6, &QPushButton::clicked, this, guarded([this] { SpeedButton6Click(); }));
    connect(SpeedButton7, &QPushButton::clicked, this, guarded([this] { SpeedButton7Click(); }));
    connect(SpeedButton8, &QPushButton::clicked, this, guarded([this] { SpeedButton8Click(); }));
    connect(ImaButton, &QPushButton::clicked, this, guarded([this] { ImaButtonClick(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
}

QString Ttester::StatusText() const { return statusPanel_->text(); }

std::array<AnswerButton*, kAnswerSlots> Ttester::answerButtons() const {
    return {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4,
            SpeedButton5, SpeedButton6, SpeedButton7, SpeedButton8};
}

// A run starts with nothing left of the one before; a run that cannot start shows nothing of
// its test behind its error and closes the window.
void Ttester::FormShow() {
    resetRun();
    const bool started = platform::dispatch([this] {
        try {
            startRun();
        } catch (...) {
            closeTables();
            throw;
        }
    });
    if (!started) abandonRun();
}

void Ttester::resetRun() {
    Timer1->stop();
    stage_ = Stage::None;
    run_ = TestRun();
    serverLost_.clear();
    showScore();
    for (AnswerButton* button : answerButtons()) button->hide();
    ImaButton->hide();
    Counter->clear();
}

// The controls show the question drawn first, not the first one in the tables' order. In a lab
// the server draws, and the runner shows the run's texts from their private folder.
void Ttester::startRun() {
    run_.TestName = TestName;
    if (const auto server = store::server::resultServer())
        run_.Server = std::make_shared<store::server::ServerRun>(*server, run_.TestName);
    const QString folder = run_.Server ? run_.Server->folder() : store::testFolder(run_.TestName);
    const bool drawn = store::withControlsDisabled(*Table1, [this, &folder] {
        openQuestions(folder);
        FindMaxNumber();
        run_.QuestionNo = 1;
        const bool found = drawQuestion();
        // Opened on the drawn question: their first read is its variants.
        openAnswers(folder);
        return found;
    });
    if (drawn) showDrawnQuestion();
    if (run_.QuestionNo > run_.MaxNumber)
        throw platform::Error(QStringLiteral("В тесте нет вопросов."));
    stage_ = Stage::Going;
}

void Ttester::openQuestions(const QString& folder) {
    // A run sees every question, whatever number the last run stopped at.
    Table1->SetFiltered(false);
    Table1->SetDatabaseName(folder);
    Table1->open();
}

void Ttester::openAnswers(const QString& folder) {
    Table2->close();
    Table2->SetDatabaseName(folder);
    Table2->open();
}

void Ttester::abandonRun() {
    Hide();
    Form1->Show();
}

// Numbers beyond 32 bits that another program stored count as the largest one.
void Ttester::FindMaxNumber() {
    const QVariant largest = Table1->maximumValue(store::QuestionSchema::kNumber);
    run_.MaxNumber = std::max(0, within32Bits(largest.toLongLong()));
}

// The question label and the answers follow the drawn question once, not each filter on the
// way to it.
void Ttester::ShowQuestion() {
    if (store::withControlsDisabled(*Table1, [this] { return drawQuestion(); }))
        showDrawnQuestion();
}

// The filters on the way, their counts and the drawn record take one read lock of the file.
bool Ttester::drawQuestion() {
    return store::readTogether(*Table1, [this] { return drawFromCurrentNumber(); });
}

bool Ttester::drawFromCurrentNumber() {
    int count = questionsNumbered(run_.QuestionNo);
    while (count < 1) {
        // No question has this number: straight on to the next number that has one.
        const std::optional<std::int32_t> next = numberAfter(run_.QuestionNo);
        if (!next || *next > run_.MaxNumber) {
            run_.QuestionNo =
                within32Bits(std::int64_t(std::max(run_.QuestionNo, run_.MaxNumber)) + 1);
            return false;
        }
        run_.QuestionNo = *next;
        count = questionsNumbered(run_.QuestionNo);
    }
    std::uniform_int_distribution<int> draw(1, count);
    Table1->setRecordNumber(draw(RandomGenerator()));
    return true;
}

void Ttester::showDrawnQuestion() {
    run_.questionShown(run_.QuestionNo,
                       Table1->fieldByName(store::QuestionSchema::kQid).asInteger());
    run_.SecLeft = Table1->fieldByName(store::QuestionSchema::kSeconds).asInteger();
    LoadAnswers();
    fitQuestionText();
    ImaButton->setVisible(Table1->fieldByName(store::QuestionSchema::kPicture).pictureSize() > 0);
    if (run_.SecLeft == 0) {
        Timer1->stop();
        Counter->clear();
        Counter->adjustSize();
    } else if (!Timer1->isActive()) {
        // A countdown already running keeps its period.
        Timer1->start();
    }
    gate_->questionChanged();
    update();
}

int Ttester::questionsNumbered(std::int32_t number) {
    Table1->SetFilter(QStringLiteral("Number = ") + QString::number(number));
    Table1->SetFiltered(true);
    // Reading the first of them tells how many there are, unless there are many: a count
    // would cost a query of its own.
    Table1->first();
    return Table1->recordCount();
}

std::optional<std::int32_t> Ttester::numberAfter(std::int32_t number) {
    Table1->SetFiltered(false);
    bool whole = false;
    const qlonglong next =
        Table1->minimumValue(store::QuestionSchema::kNumber, QVariant(number)).toLongLong(&whole);
    if (!whole || next <= number || next > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(next);
}

// The text keeps its box: it takes a smaller font where it needs one, and scrolls where even
// the smallest readable one is too large.
void Ttester::fitQuestionText() {
    const QFont designed = look::serif(16);
    const QSize box = kQuestionBox.size();
    const std::optional<QFont> fitting = fittingFont(DBText1->text(), designed, box, logicalDpiY());
    DBText1->setFont(fitting.value_or(smallestReadable(designed)));
    const int width = fitting
                          ? box.width()
                          : box.width() - questionArea_->verticalScrollBar()->sizeHint().width();
    // A text that fits takes the box; only one that scrolls needs its height measured.
    DBText1->setFixedSize(
        width, fitting ? box.height() : std::max(box.height(), DBText1->heightForWidth(width)));
    questionArea_->verticalScrollBar()->setValue(0);
}

// The walk itself finds where the answers end: a count would cost a query of its own.
void Ttester::LoadAnswers() {
    store::withControlsDisabled(*Table2, [this] {
        Table2->first();
        int count = 0;
        for (; count < kAnswerSlots && !Table2->eof(); ++count) {
            Answers[count].Text = Table2->fieldByName(store::AnswerSchema::kText).asString();
            Answers[count].Value = Table2->fieldByName(store::AnswerSchema::kValue).asInteger();
            Answers[count].Aid = Table2->fieldByName(store::AnswerSchema::kAid).asInteger();
            Table2->next();
        }
        ShowAnswers(count);
    });
}

void Ttester::ShowAnswers(int count) {
    for (int k = 0; k < kAnswerSlots; ++k) {
        if (k < count) Answers[k].Button->setVariant(Answers[k].Text);
        Answers[k].Button->setVisible(k < count);
    }
}

void Ttester::Timer1Timer() {
    if (run_.SecLeft > 0) {
        --run_.SecLeft;
        Counter->setText(QStringLiteral("Времени осталось ") + QString::number(run_.SecLeft));
        Counter->adjustSize();
        return;
    }
    Timer1->stop();
    run_.timedOut();
    platform::Dialogs::current().message(QStringLiteral("Время вышло"));
    NextQuestion(0);
}

void Ttester::NextQuestion(int slot) {
    if (stage_ != Stage::Going) return;
    if (slot > 0)
        run_.answered(Answers[slot - 1].Aid, Answers[slot - 1].Value);
    else
        run_.answered(std::nullopt, 0);
    scoreOnServer();
    if (run_.QuestionNo < run_.MaxNumber) {
        ++run_.QuestionNo;
        ShowQuestion();
    } else {
        Close();
    }
    showScore();
}

// The choice just recorded goes to the server, whose total the runner shows. A server gone
// away is said once; the run goes on without points.
void Ttester::scoreOnServer() {
    if (!run_.Server || !serverLost_.isEmpty() || run_.Server->answered() >= int(run_.Shown.size()))
        return;
    const store::AttemptRow& choice = run_.Shown.back();
    try {
        run_.scored(run_.Server->answer(choice.aid, choice.sec));
    } catch (const platform::EDatabaseError& error) {
        serverLost_ = error.text();
        platform::Dialogs::current().error(
            QStringLiteral("%1. Тест продолжается без баллов: их подсчитает сервер.")
                .arg(serverLost_));
    }
}

void Ttester::showScore() {
    statusPanel_->setText(QStringLiteral("Баллов набрано ") + (serverLost_.isEmpty()
                                                                   ? QString::number(run_.Score())
                                                                   : QStringLiteral("—")));
}

// Only a run that is going can finish; from the finish message on it is over.
void Ttester::FinishTest() {
    Timer1->stop();
    if (stage_ != Stage::Going) return;
    stage_ = Stage::Over;
    if (run_.QuestionNo != run_.MaxNumber) {
        platform::Dialogs::current().message(QStringLiteral("Тест прерван."));
        Form1->Show();
        return;
    }
    // The last question, left unanswered, is shown among the others with no answer.
    run_.answered(std::nullopt, 0);
    scoreOnServer();
    if (!serverLost_.isEmpty()) {
        platform::Dialogs::current().message(QStringLiteral("Тест окончен."));
        run_.UserName = askUserName();
        keepChoices();
        return;
    }
    platform::Dialogs::current().message(QStringLiteral("Тест окончен. Баллов набрано") +
                                         QString::number(run_.Score()));
    run_.UserName = askUserName();
    run_.ResultBall = run_.Score();
    saveResult();
}

// A result that cannot be graded or recorded is said to be lost, and the window closes all the
// same: the learner is not left with a run that seems to go on.
void Ttester::saveResult() {
    try {
        rezult->GradeRun(run_);
        return;
    } catch (const platform::EDatabaseError& error) {
        // A server gone away before it graded the run grades the kept choices later.
        if (run_.Server && !dynamic_cast<const store::server::EServerRefusal*>(&error))
            return keepChoices();
        platform::Dialogs::current().error(QStringLiteral("Результат не сохранён: ") +
                                           error.text());
    } catch (const platform::Error& error) {
        platform::Dialogs::current().error(QStringLiteral("Результат не сохранён: ") +
                                           error.text());
    }
    Form1->Show();
}

// The choices of a run the server could not finish wait on this computer; they are sent with
// the run's functions at the next start and after each run.
void Ttester::keepChoices() {
    try {
        run_.Server->keep(run_.UserName, run_.Shown);
        platform::Dialogs::current().message(
            QStringLiteral("Ответы сохранены на этом компьютере. Результат будет подсчитан "
                           "сервером позже."));
    } catch (const platform::Error& error) {
        platform::Dialogs::current().error(QStringLiteral("Результат не сохранён: ") +
                                           error.text());
    }
    Form1->Show();
}

void Ttester::ImaButtonClick() { FImage->Show(); }

void Ttester::FormClose() {
    FinishTest();
    closeTables();
}

void Ttester::FormHide() { closeTables(); }

void Ttester::paintEvent(QPaintEvent* event) {
    Form::paintEvent(event);
    gate_->questionDrawn();
}

void Ttester::closeTables() {
    Table1->close();
    Table2->close();
}
