#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <vector>

#include "result_server/server_link.h"
#include "store/attempts.h"

// Results on their way to the server. One that cannot reach it is kept on this computer at
// once (in the user's data folder, written through to the disk) and leaves that keeping only
// once the server has it. Its id, made at grading, lets a result sent twice be stored once.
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

enum class Delivery { Sent, Kept };

// Sends the result, then the results kept before; Kept when the server could not take it.
// Fails with EDatabaseError only when the result cannot be kept either.
Delivery deliver(const ServerAddress& address, const Result& result);

// Sends the results kept on this computer; returns how many the server now has. A server
// that cannot be reached leaves them kept for the next time.
int sendKept(const ServerAddress& address);

// The results kept on this computer and not yet sent.
int keptCount();

// The file that keeps them: in the user's data folder, so that every user of a lab PC keeps
// their own.
QString keepingPath();

}  // namespace store::server
