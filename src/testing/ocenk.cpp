#include "testing/ocenk.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "platform/guarded.h"
#include "platform/look.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/controls/data_controls.h"
#include "store/layout.h"
#include "store/table.h"

namespace look = platform::look;

QString UserName;
std::int32_t ResultBall = 0;
Trezult* rezult = nullptr;

void ocenkStart() {
    UserName.clear();
    ResultBall = 0;
}

namespace {

// Closes a table on every way out of a scope.
class ClosingTable {
  public:
    explicit ClosingTable(store::Table* table) : table_(table) {}
    ~ClosingTable() { table_->Close(); }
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
    Label1 = new QLabel(QStringLiteral("Вы набрали баллов"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(0, 8);
    Label1->setFont(look::serif(24));
    look::setTextColour(Label1, look::kGreen);
    // Sized to its text: the system's serif runs wider than the one the window was laid out in.
    Label1->adjustSize();

    Ball = new QLabel(QStringLiteral("Ball"), this);
    Ball->setObjectName(QStringLiteral("Ball"));
    Ball->move(432, 8);
    Ball->setFont(look::sans(24));
    look::setTextColour(Ball, look::kYellow);
    Ball->adjustSize();

    DBMemo1 = new store::DBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setGeometry(0, 40, 483, 320);
    DBMemo1->setFont(look::sans(11));
    look::setBackground(DBMemo1, look::kBlue);
    look::setTextColour(DBMemo1, look::kAqua);
    DBMemo1->bind(DataSource1, QStringLiteral("Text"));

    SpeedButton1 = new QPushButton(QStringLiteral("Закрыть"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(0, 360, 481, 33);
    SpeedButton1->setFont(look::sans(19));
    look::setTextColour(SpeedButton1, look::kLime);
}

void Trezult::connectHandlers() {
    connect(SpeedButton1, &QPushButton::clicked, this,
            platform::guarded([this] { SpeedButton1Click(); }));
}

bool Trezult::ChooseGrade(std::int32_t score) {
    const QString folder = store::testFolder(TestName);
    Insert->SetDatabaseName(folder);
    ocenk->SetDatabaseName(folder);
    ocenk->Open();
    // Every band whose bound is not below the score can match, however high its bound.
    std::optional<std::int32_t> best;
    int chosen = 1;
    ocenk->First();
    for (int band = 1; band <= ocenk->RecordCount(); ++band) {
        const std::int32_t bound = ocenk->FieldByName(QStringLiteral("ball")).AsInteger();
        if (bound >= score && (!best || bound < *best)) {
            best = bound;
            chosen = ocenk->RecNo();
        }
        ocenk->Next();
    }
    Ball->setText(QString::number(score));
    Ball->adjustSize();
    if (best)
        ocenk->SetRecNo(chosen);
    else
        ocenk->Close();
    return best.has_value();
}

void Trezult::RecordResult() {
    Insert->Open();
    // A record the table refuses is dropped with the close, so later results still go in.
    const ClosingTable closing(Insert);
    Insert->Insert();
    Insert->FieldByName(QStringLiteral("Ball")).SetAsInteger(ResultBall);
    // The field keeps the whole characters that fit its size.
    Insert->FieldByName(QStringLiteral("Name")).SetAsString(UserName);
    Insert->FieldByName(QStringLiteral("DT")).SetAsDateTime(QDateTime::currentDateTime());
    Insert->Post();
}

void Trezult::FormShow() { RecordResult(); }

void Trezult::SpeedButton1Click() { Close(); }

void Trezult::FormClose() {
    ocenk->Close();
    Form1->Show();
}

void Trezult::FormHide() {
    ocenk->Close();
    Form1->Show();
}
