#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "result_server/server_link.h"

// Tests published on the results server: their questions, answers with points, pictures, time
// limits and grade bands, kept per version, and the runs of learners drawn from them. A
// learner's login reaches them only through functions that run with the rights of their
// owner, so that the points of an answer leave the server only after it has been chosen and
// the score is the server's own sum:
//   published_tests() -> name           the tests a run can start on
//   start_run(test, host) -> run        one question drawn per number, the draw kept
//   run_questions(run), run_answers(run) the texts of the run, without points
//   answer(run, seq, aid, sec) -> total  the choice of the next question (aid NULL: time-out)
//   finish_run(run, name) -> ball, grade the result and its answers recorded, once
namespace store::server {

// How many answers of a question a run offers: as many as the runner has buttons.
inline constexpr int kOfferedAnswers = 8;

// The statements that make (or bring up to date) the tables and functions of published tests
// and give the roles their rights on them; part of the server's set-up, run in its transaction.
QByteArray publishedTestsSetup();

// A test as it is published: its folder's four tables.
struct PublishedTest {
    struct Question {
        qint64 qid = 0;
        qint32 number = 0;
        QString text;
        qint32 sec = 0;
        QByteArray pict;  // empty: no picture
    };
    struct Answer {
        qint64 aid = 0;
        qint64 qid = 0;
        qint32 points = 0;
        QString text;
    };
    struct Grade {
        qint32 ball = 0;
        QString text;
    };
    QString name;
    std::vector<Question> questions;
    std::vector<Answer> answers;
    std::vector<Grade> grades;
};

// Publishes the test as a new version, all of it or nothing, and returns the version's number.
// Needs the teacher's role: a learner's login is told so.
qint64 publishTest(const ServerAddress& teacher, const PublishedTest& test);

// The names of the tests a run can start on, in the server's order; fails with EDatabaseError
// when the server cannot be reached.
QStringList publishedTests(const ServerAddress& address);

// The calls of a run, on a connection of the learner's login. The run's id is the text of its
// uuid; seq counts the run's questions from 1.
QByteArray startRun(ServerLink& link, const QString& test, const QString& host);
qint64 answerRun(ServerLink& link, const QByteArray& run, int seq, std::optional<qint64> aid,
                 int sec);
struct RunGrade {
    qint32 ball = 0;
    std::optional<QString> grade;  // none: no band fits
};
RunGrade finishRun(ServerLink& link, const QByteArray& run, const QString& name);

// Withdraws every version of the test: no run starts on it any more, runs begun on it finish.
// Returns how many versions were withdrawn (0: the test was not published).
int unpublishTest(const ServerAddress& teacher, const QString& name);

}  // namespace store::server
