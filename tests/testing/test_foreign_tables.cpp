#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "editor/Options.h"
#include "results/resz.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/table.h"
#include "testing/tes.h"
#include "testing_test.h"

namespace {

// The four tables as another SQLite tool makes them from the agreed schema: no index beyond
// those the schema names, so that nothing of this program's own is in the files.
const char* const kForeignTables[][2] = {
    {"Question.db",
     "CREATE TABLE Question (Qid INTEGER PRIMARY KEY AUTOINCREMENT, Text VARCHAR(255), "
     "Number INTEGER NOT NULL, SecForAnsw INTEGER, Pict BLOB);"
     "INSERT INTO Question (Text, Number) VALUES ('Первый', 1), ('Второй', 2), ('Третий', 3);"},
    {"Answer.db",
     "CREATE TABLE Answer (Aid INTEGER PRIMARY KEY AUTOINCREMENT, Qid INTEGER, Value INTEGER, "
     "Text VARCHAR(255) NOT NULL); CREATE INDEX Qid ON Answer (Qid);"
     "INSERT INTO Answer (Qid, Value, Text) VALUES (1, 1, 'Да'), (1, 0, 'Нет'), (2, 2, 'Два');"},
    {"Verify.db",
     "CREATE TABLE Verify (Ball INTEGER NOT NULL PRIMARY KEY, Text TEXT);"
     "INSERT INTO Verify VALUES (10, 'Хорошо');"},
    {"user.db",
     "CREATE TABLE user (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40) NOT NULL, "
     "DT DATETIME, Ball INTEGER); CREATE INDEX Nam ON user (Name); "
     "CREATE INDEX DTA ON user (DT); CREATE INDEX Bal ON user (Ball);"
     "INSERT INTO user (Name, DT, Ball) VALUES ('Иванов', '2026-12-01 10:00:00', 3);"},
};

bool makeWithSqliteTool(const QString& path, const QString& statements) {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, statements});
    return sqlite.waitForFinished(30000) && sqlite.exitStatus() == QProcess::NormalExit &&
           sqlite.exitCode() == 0;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Opening a table writes nothing: a folder made by another tool is the same, byte for byte,
// after the editor, the results window and a run that records nothing have gone through it.
void TestingTest::windowsLeaveForeignTablesUnchanged() {
    Session session;
    QDir().mkdir(QStringLiteral("Чужой"));
    std::vector<std::pair<QString, QByteArray>> before;
    for (const auto& [file, statements] : kForeignTables) {
        const QString path = QStringLiteral("Чужой/") + QString::fromLatin1(file);
        QVERIFY2(makeWithSqliteTool(path, QString::fromUtf8(statements)), file);
        before.emplace_back(path, bytesOf(path));
    }
    TestName = QStringLiteral("Чужой");

    Option->Show();
    Option->Close();
    Res->Show();
    QCOMPARE(Res->Table1->recordCount(), 1);
    Res->Close();
    tester->Show();
    QCOMPARE(questionText(), QStringLiteral("Первый"));
    answerButton(1)->click();
    QCOMPARE(questionText(), QStringLiteral("Второй"));
    tester->close();  // before the last question: the run records nothing
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines({messageBox("Тест прерван.")}));

    for (const auto& [path, bytes] : before) QVERIFY2(bytesOf(path) == bytes, qPrintable(path));
}
