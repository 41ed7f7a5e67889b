#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <vector>

#include "result_server/server_link.h"
#include "store/attempts.h"

// Results on their way to the server. One that cannot reach it is kept on this computer at
// once (in the user's data folder, written through to the disk) and leaves that keeping only
// once the server has acknowledged it. Its id, made at grading, lets a result sent twice be
// stored once.
namespace store::server {

struct Result {
    QUuid id;
    QString test;
    QString host;
    QString name;
    QDateTime moment;
    qint32 ball = 0;
    // The questions the run showed, stored with the result in one transaction.
    std::vector<store::AttemptRow> answers;
};

// A result graded now on this computer.
Result gradedResult(const QString& test, const QString& name, const QDateTime& moment, qint32 ball,
                    std::vector<store::AttemptRow> answers = {});

enum class Delivery {
    Sent,     // the server has it
    Kept,     // kept on this computer until the server can take it
    Refused,  // the server refused its contents; kept on this computer aside, not sent again
};

struct DeliveryOutcome {
    Delivery delivery = Delivery::Sent;
    QString reason;  // why it was kept or refused
};

// Sends the result, then the results kept before. Fails with EDatabaseError only when neither
// the server nor this computer holds the result.
DeliveryOutcome deliver(const ServerAddress& address, const Result& result);

// A run on the server whose choices did not all reach it, or that was not finished there: its
// choices wait on this computer and go again through the run's functions, so that the server
// grades it, once.
struct KeptRun {
    QByteArray id;  // the run's uuid as the server gave it
    QString test;
    QString name;
    int acknowledged = 0;                    // choices the server confirmed
    std::vector<store::AttemptRow> choices;  // every question of the run, in its order
};

// Keeps the run on this computer; fails with EDatabaseError when it cannot.
void keepRun(const KeptRun& run);

// What sending the kept results found.
struct Resending {
    int sent = 0;  // how many the server now has
    // What the user is told once, in Russian: a keeping file set aside, why the kept results
    // cannot be sent, results the server refused; empty when there is nothing to tell.
    QString problem;
};

// Checks the keeping file (one that is damaged or cannot be written is set aside under a new
// name) and sends the results and runs kept on this computer. A server that cannot be reached
// leaves them kept for the next time. Never fails.
Resending sendKept(const ServerAddress& address);

// The results kept on this computer and not yet sent.
int keptCount();
// The runs of the server whose choices wait on this computer.
int keptRunCount();

// The file that keeps them: in the user's data folder, so that every user of a lab PC keeps
// their own.
QString keepingPath();

}  // namespace store::server
