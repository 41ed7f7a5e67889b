#include "testing/ocenk.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "data_controls/data_controls.h"
#include "os/os.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform/look.h"
#include "platform_core/error.h"
#include "result_server/result_delivery.h"
#include "result_server/result_server.h"
#include "result_server/server_run.h"
#include "shell/main.h"
#include "store/attempts.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"
#include "testing/test_run.h"

namespace look = platform::look;

platform::FormSlot<Trezult> rezult;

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
    // The learner reads the grade's text; Tab leaves it.
    DBMemo1->setReadOnly(true);
    DBMemo1->setAccessibleName(QStringLiteral("Текст оценки"));

    SpeedButton1 = look::control<QPushButton>(this, QStringLiteral("SpeedButton1"),
                                              {0, 360, 481, 33}, QStringLiteral("Закрыть"),
                                              {.font = look::sans(19), .text = look::kLime});
    SpeedButton1->setFlat(true);
    platform::keys::reachByKeys(SpeedButton1);
    Ball->setAccessibleName(QStringLiteral("Вы набрали баллов"));
}

void Trezult::connectHandlers() {
    connect(SpeedButton1, &QPushButton::clicked, this,
            platform::guarded([this] { SpeedButton1Click(); }));
    platform::keys::onKeys(this, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter},
                           [this] { SpeedButton1Click(); });
}

bool Trezult::ChooseGrade(std::int32_t score, const QString& testName) {
    const QString folder = store::testFolder(testName);
    Insert->SetDatabaseName(folder);
    return chooseGradeIn(score, folder);
}

bool Trezult::chooseGradeIn(std::int32_t score, const QString& folder) {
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

// A folder that cannot be written takes no result, whatever its tables allow: the learner is
// told which folder, for whoever looks after it.
void Trezult::RecordResult(const TestRun& run) {
    const QString folder = os::resolve(store::testFolder(run.TestName));
    if (!os::isWritable(folder))
        throw platform::Error(QStringLiteral("папка теста «%1» недоступна для записи").arg(folder));
    Insert->open();
    // A record the table refuses is dropped with the close, so later results still go in.
    const ClosingTable closing(Insert);
    // The field keeps the whole characters of the name that fit its size.
    store::recordResult(*Insert, run.UserName, QDateTime::currentDateTime(), run.ResultBall,
                        run.Shown);
}

void Trezult::GradeRun(const TestRun& run) {
    if (isVisible()) Hide();
    if (run.Server) {
        // The server's band is the only one of the run's folder.
        const store::server::ServerRun::Graded graded =
            run.Server->finish(store::cutToSize(run.UserName, store::ResultSchema::kNameSize));
        chooseGradeIn(graded.ball, run.Server->folder());
        Show();
        // The server is there: choices kept from runs it could not finish go now.
        if (const auto server = store::server::resultServer()) store::server::sendKept(*server);
        return;
    }
    ChooseGrade(run.ResultBall, run.TestName);
    try {
        RecordResult(run);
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
