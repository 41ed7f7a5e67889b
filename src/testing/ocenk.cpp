#include "testing/ocenk.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "data_controls/data_controls.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/look.h"
#include "result_server/result_delivery.h"
#include "result_server/result_server.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"

namespace look = platform::look;

QString UserName;
std::int32_t ResultBall = 0;
platform::FormSlot<Trezult> rezult;

void ocenkStart() {
    UserName.clear();
    ResultBall = 0;
}

namespace {

// Closes a table on every way out of a scope.
class ClosingTable {
  public:
    explicit ClosingTable(store::Table* table) : table_(table) {}
    ~ClosingTable() { table_->close(); }
    ClosingTable(const ClosingTable&) = delete;
    ClosingTable& operator=(const ClosingTable&) = delete;

  private:
    store::Table* table_;
};

}  // namespace

Trezult::Trezult()
    : Form(QStringLiteral("rezult"), QStringLiteral("Оцените результаты")),
      ocenk(new store::Table(QStringLiteral("VERIFY.DB"), this)),
      DataSource1(new store::DataSource(ocenk, this)),
      Insert(new store::Table(QStringLiteral("USER.DB"), this)) {
    look::setBackground(this, look::kBlack);
    placeAt(192, 114);
    resizeOuter(497, 421);
    ocenk->setObjectName(QStringLiteral("ocenk"));
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    Insert->setObjectName(QStringLiteral("Insert"));
    makeControls();
    connectHandlers();
}

void Trezult::makeControls() {
    // Sized to its text: the system's serif runs wider than the one the window was laid out in.
    Label1 = look::control<QLabel>(this, QStringLiteral("Label1"), QPoint(0, 8),
                                   QStringLiteral("Вы набрали баллов"),
                                   {.font = look::serif(24), .text = look::kGreen});
    Ball =
        look::control<QLabel>(this, QStringLiteral("Ball"), QPoint(432, 8), QStringLiteral("Ball"),
                              {.font = look::sans(24), .text = look::kYellow});

    DBMemo1 = look::control<store::DBMemo>(
        this, QStringLiteral("DBMemo1"), {0, 40, 483, 320}, QString(),
        {.font = look::sans(11), .background = look::kBlue, .text = look::kAqua});
    DBMemo1->bind(DataSource1, store::GradeSchema::kText);

    SpeedButton1 = look::control<QPushButton>(this, QStringLiteral("SpeedButton1"),
                                              {0, 360, 481, 33}, QStringLiteral("Закрыть"),
                                              {.font = look::sans(19), .text = look::kLime});
    SpeedButton1->setFlat(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
}

void Trezult::connectHandlers() {
    connect(SpeedButton1, &QPushButton::clicked, this,
            platform::guarded([this] { SpeedButton1Click(); }));
}

bool Trezult::ChooseGrade(std::int32_t score, const QString& testName) {
    const QString folder = store::testFolder(testName);
    testName_ = testName;
    Insert->SetDatabaseName(folder);
    ocenk->close();  // the bands of a grading still on screen give way to these
    ocenk->SetDatabaseName(folder);
    ocenk->open();
    try {
        return chooseBand(score);
    } catch (...) {
        ocenk->close();
        throw;
    }
}

bool Trezult::chooseBand(std::int32_t score) {
    // Every band whose bound is not below the score can match, however high its bound.
    std::optional<std::int32_t> best;
    int chosen = 1;
    // The bands passed are told to no control; the one chosen is shown below.
    store::withControlsDisabled(*ocenk, [&] {
        ocenk->first();
        for (int band = 1; band <= ocenk->recordCount(); ++band) {
            const std::int32_t bound = ocenk->fieldByName(store::GradeSchema::kBall).asInteger();
            if (bound >= score && (!best || bound < *best)) {
                best = bound;
                chosen = ocenk->recordNumber();
            }
            ocenk->next();
        }
    });
    Ball->setText(QString::number(score));
    Ball->setFont(look::fitted(look::sans(24), Ball->text(), width() - Ball->x()));
    Ball->adjustSize();
    if (best)
        ocenk->setRecordNumber(chosen);
    else
        ocenk->close();
    return best.has_value();
}

namespace {

// A lab's results go to its server; one that is away gets the result later.
void recordOnServer(const store::server::ServerAddress& server, const QString& testName) {
    using store::server::Delivery;
    const store::server::Result result = store::server::gradedResult(
        testName, store::cutToSize(UserName, store::ResultSchema::kNameSize),
        QDateTime::currentDateTime(), ResultBall);
    if (store::server::deliver(server, result) == Delivery::Kept)
        platform::Dialogs::current().message(
            QStringLiteral("Результат сохранён на этом компьютере и будет отправлен позже"));
}

}  // namespace

void Trezult::RecordResult() {
    if (const auto server = store::server::resultServer())
        return recordOnServer(*server, testName_);
    Insert->open();
    // A record the table refuses is dropped with the close, so later results still go in.
    const ClosingTable closing(Insert);
    Insert->insert();
    Insert->fieldByName(store::ResultSchema::kBall).setAsInteger(ResultBall);
    // The field keeps the whole characters that fit its size.
    Insert->fieldByName(store::ResultSchema::kName).setAsString(UserName);
    Insert->fieldByName(store::ResultSchema::kDateTime).setAsDateTime(QDateTime::currentDateTime());
    Insert->post();
}

void Trezult::GradeRun(std::int32_t score, const QString& testName) {
    if (isVisible()) Hide();
    ChooseGrade(score, testName);
    try {
        RecordResult();
    } catch (...) {
        ocenk->close();
        throw;
    }
    Show();
}

void Trezult::SpeedButton1Click() { Close(); }

void Trezult::FormClose() {
    ocenk->close();
    Form1->Show();
}

void Trezult::FormHide() {
    ocenk->close();
    Form1->Show();
}
