#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "paradox_writer.h"

// A test folder in the old format: its four tables as Paradox tables, with the index files
// kept beside them.
namespace testsupport {

struct OldTest {
    struct Question {
        int qid;
        int number;
        QString text;
        std::optional<int> seconds;
        QByteArray picture;  // in the stored form, or empty
    };
    struct Answer {
        int aid;
        int qid;
        std::optional<int> value;
        QString text;
    };
    struct Band {
        int ball;
        QString text;
    };
    struct Result {
        int id;
        QString name;
        QDateTime time;
        int ball;
    };
    std::vector<Question> questions;
    std::vector<Answer> answers;
    std::vector<Band> bands;
    std::vector<Result> results;
    // The last keys given, by default the largest of the records.
    std::optional<qint32> lastQid;
    std::optional<qint32> lastResultId;
};

// Writes the tables into the folder, which must exist, with the options for each table (its
// code page, its blocks); index files hold bytes of no meaning. The names of the files written.
QStringList writeOldTest(const QString& folder, const OldTest& test, ParadoxOptions options = {});

}  // namespace testsupport
