#include <QElapsedTimer>
#include <QThread>

#include "lab_computers.h"
#include "lab_fixture.h"
#include "result_server/published_tests.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kComputers = 30;
constexpr int kRunsEach = 200;
constexpr int kAll = kComputers * kRunsEach;
constexpr int kQuestions = 10;

// Ten numbers of two questions each to draw from, three answers a question with points of
// their own.
store::server::PublishedTest physics() {
    store::server::PublishedTest test;
    test.name = u"Физика"_s;
    for (qint64 qid = 1; qid <= 2 * kQuestions; ++qid) {
        test.questions.push_back({qid, qint32((qid + 1) / 2), u"Вопрос %1"_s.arg(qid), 60, {}});
        for (qint64 answer = 1; answer <= 3; ++answer)
            test.answers.push_back(
                {qid * 10 + answer, qid, qint32((qid + answer) % 4), u"Ответ %1"_s.arg(answer)});
    }
    test.grades = {{10, u"Плохо"_s}, {40, u"Хорошо"_s}};
    return test;
}

}  // namespace

class LabRunLoadTest : public QObject {
    Q_OBJECT
    LabServer lab;

    int count(const QByteArray& sql) {
        store::server::ServerLink admin = lab.admin();
        return LabServer::count(admin, sql);
    }

  private Q_SLOTS:
    void initTestCase() { store::server::publishTest(lab.address(u"teacher"_s), physics()); }

    // Thirty computers run two hundred tests each while the server is killed and started again
    // halfway; the choices each computer kept go to the server at its next start, and the
    // server grades every run once, with every choice made and its points.
    void everyRunIsGradedOnceThroughARestart() {
        LabComputers computers(qEnvironmentVariable("EKZ_RUN_BURST"), lab.learner().connection,
                               kComputers);
        QElapsedTimer took;
        took.start();
        computers.start(kRunsEach);
        while (lab.stored() < kAll / 2 && took.elapsed() < 300000) QThread::msleep(10);
        lab.cluster().kill();
        QThread::msleep(300);
        lab.cluster().start();
        QVERIFY(computers.waitForAll() >= 0);
        const int kept = computers.printedTotal(1);
        computers.start(0);
        QCOMPARE(computers.waitForAll(), 0);
        qInfo("%d computers ran %d tests, %d of them kept through the restart, in %lld ms",
              kComputers, kAll, kept, qlonglong(took.elapsed()));
        QVERIFY(kept > 0);

        QCOMPARE(count("SELECT count(*) FROM ekzamenator.results"), kAll);
        QCOMPARE(count("SELECT count(DISTINCT \"Name\") FROM ekzamenator.results"), kAll);
        QCOMPARE(count("SELECT count(*) FROM ekzamenator.attempts"), kAll * kQuestions);
        QCOMPARE(count("SELECT count(*) FROM ekzamenator.results r WHERE (SELECT count(*) FROM "
                       "ekzamenator.attempts a WHERE a.uid = r.uid) <> " +
                       QByteArray::number(kQuestions) +
                       " OR r.\"Ball\" <> (SELECT sum(a.\"Ball\") FROM ekzamenator.attempts a "
                       "WHERE a.uid = r.uid)"),
                 0);
        QCOMPARE(count("SELECT count(*) FROM ekzamenator.attempts WHERE \"Aid\" IS NULL"), 0);
    }
};

EKZ_TEST_MAIN(LabRunLoadTest)
#include "test_lab_run_load.moc"
