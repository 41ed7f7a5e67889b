// The answers of a result, stored beside it in user.db: together with it or not at all, and
// gone with it.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "os/os.h"
#include "store/attempts.h"
#include "table_fixture.h"
#include "test_main.h"

namespace {

const QString kWhen = QStringLiteral("2024-05-01 10:00:00");

std::vector<store::AttemptRow> twoAnswers() {
    return {{1, 11, 101, 2, 5}, {2, 12, std::nullopt, 0, 30}};
}

QString userFile(const QString& folder) { return folder + QStringLiteral("/user.db"); }

int count(const QString& folder, const QString& table) {
    const QStringList rows = fixture::rawQuery(
        userFile(folder), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    return rows.value(0).startsWith(QLatin1String("error")) ? -1 : rows.value(0).toInt();
}

QString helper() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/store_record_helper");
}

}  // namespace

class AttemptsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(root_->path()));
        folder_ = fixture::makeTest();
    }

    // Opening and reading the results writes nothing; the first recording makes the table.
    void firstRecordingMakesTheTable() {
        store::Table results(QStringLiteral("USER.DB"));
        fixture::openTable(results, folder_, QStringLiteral("USER.DB"));
        fixture::addResult(results, QStringLiteral("Старый"), 3);
        QVERIFY(!store::holdsAttempts(results.connection()));
        const qint64 old = results.lastPostedKey();
        results.close();
        QCOMPARE(count(folder_, store::kAttemptTable), -1);

        results.open();
        store::recordResult(results, QStringLiteral("Ира"), QDateTime::currentDateTime(), 7,
                            twoAnswers());
        const qint64 id = results.lastPostedKey();
        results.close();

        QCOMPARE(fixture::rawQuery(userFile(folder_),
                                   "SELECT ID, Seq, Number, Qid, quote(Aid), Ball, Sec FROM "
                                   "Attempt ORDER BY ID, Seq"),
                 QStringList({QStringLiteral("%1|1|1|11|101|2|5").arg(id),
                              QStringLiteral("%1|2|2|12|NULL|0|30").arg(id)}));
        // The file still opens as the results table, with both kinds of result.
        results.open();
        QCOMPARE(results.recordCount(), 2);
        QVERIFY(!store::attemptOf(results.connection(), old));
        QCOMPARE(store::attemptOf(results.connection(), id)->size(), std::size_t{2});
        QCOMPARE(store::attemptOf(results.connection(), id)->at(1).aid, std::nullopt);
    }

    // However a result leaves the table, its answers leave with it.
    void deletingAResultDeletesItsAnswers() {
        store::Table results(QStringLiteral("USER.DB"));
        fixture::openTable(results, folder_, QStringLiteral("USER.DB"));
        for (const QString& name : {QStringLiteral("Аня"), QStringLiteral("Боря")})
            store::recordResult(results, name, QDateTime::currentDateTime(), 1, twoAnswers());
        results.first();
        results.remove();
        QCOMPARE(results.recordCount(), 1);
        results.close();
        QCOMPARE(count(folder_, store::kAttemptTable), 2);
        QVERIFY(fixture::rawExec(userFile(folder_), QStringLiteral("DELETE FROM user")));
        QCOMPARE(count(folder_, store::kAttemptTable), 0);
    }

    // A disk that fills up while the answers are written keeps neither the result nor a part of
    // its answers, and says so; the table takes the next result.
    void fullDiskStoresNeither() {
        store::Table results(QStringLiteral("USER.DB"));
        fixture::openTable(results, folder_, QStringLiteral("USER.DB"));
        store::recordResult(results, QStringLiteral("Первый"), QDateTime::currentDateTime(), 1,
                            twoAnswers());
        store::Connection& db = results.connection();
        qint64 pages = 0;
        {
            auto query = db.query(QStringLiteral("PRAGMA page_count"));
            query.next();
            pages = query.integer(0);
        }
        db.run(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
        std::vector<store::AttemptRow> many;
        for (int i = 0; i < 20000; ++i) many.push_back({i + 1, i, i, 1, 1});
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                                 store::recordResult(results, QStringLiteral("Полный"),
                                                     QDateTime::currentDateTime(), 1, many));
        QCOMPARE(results.recordCount(), 1);
        results.close();
        QCOMPARE(count(folder_, QStringLiteral("user")), 1);
        QCOMPARE(count(folder_, store::kAttemptTable), 2);
    }

    // A process killed between the result and its answers, or at any moment while it writes
    // them, leaves the result with all its answers or neither.
    void killedRecordingLeavesBothOrNeither_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("killAfterMs");
        QTest::newRow("between the statements") << "between" << -1;
        for (int ms : {0, 20, 60, 150, 400})
            QTest::newRow(qPrintable(QStringLiteral("after %1 ms").arg(ms))) << "whole" << ms;
    }
    void killedRecordingLeavesBothOrNeither() {
        QFETCH(QString, mode);
        QFETCH(int, killAfterMs);
        constexpr int kAnswers = 100000;
        QProcess process;
        process.start(helper(), {folder_, mode, QString::number(kAnswers)});
        QVERIFY(process.waitForStarted());
        if (killAfterMs >= 0) {
            QVERIFY(process.waitForReadyRead(10000));
            QTest::qWait(killAfterMs);
            process.kill();
        }
        if (process.state() != QProcess::NotRunning) QVERIFY(process.waitForFinished(30000));
        if (mode == QLatin1String("between")) QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        // The next program to open the file rolls back what the killed one left half-done.
        store::Table reopened(QStringLiteral("USER.DB"));
        fixture::openTable(reopened, folder_, QStringLiteral("USER.DB"));
        reopened.close();

        const int results = count(folder_, QStringLiteral("user"));
        const int answers = count(folder_, store::kAttemptTable);
        QVERIFY2((results == 0 && answers <= 0) || (results == 1 && answers == kAnswers),
                 qPrintable(QStringLiteral("%1 results, %2 answers").arg(results).arg(answers)));
        if (mode == QLatin1String("between")) QCOMPARE(results, 0);
    }

  private:
    std::unique_ptr<QTemporaryDir> root_;
    QString folder_;
};

EKZ_TEST_MAIN(AttemptsTest)
#include "test_attempts.moc"
