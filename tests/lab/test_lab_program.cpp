/*
 * Checks how the program treats its settings file, the teacher's password and the command that
 * stores it. Most cases write a settings file or a test folder into a temporary data root, call
 * the store and shell functions or open the windows with scripted dialogs, and compare the
 * outcome. The command cases start the program as a child process and look at the settings file it
 * leaves. The result server in use and the password hash belong to the whole process, so both are
 * put back after each case.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QScopeGuard>

#include "data_root.h"
#include "lab_fixture.h"
#include "program_world.h"
#include "result_server/result_delivery.h"
#include "result_server/result_server.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/lab_settings.h"
#include "shell/main.h"
#include "shell/program.h"
#include "shell/teacher_access.h"
#include "store/settings.h"
#include "test_folder.h"
#include "test_main.h"
#include "testing/ocenk.h"
#include "testing/tes.h"
#include "testing/test_run.h"

using namespace Qt::StringLiterals;
using testsupport::messageBox;
using Kind = testsupport::ScriptedDialogs::Kind;

namespace {

const QString kPrompt = u"Введите пароль учителя:"_s;
// "учитель" in the stored form this program wrote before it used scrypt.
const QString kOldForm =
    u"pbkdf2-sha256$100000$AAECAwQFBgcICQoLDA0ODw==$GRIvyxq0tCSNZRA0HLAg1taR9ZaFIfMfLgRKmf92i4c="_s;

int runCommand(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess command;
    command.start(qEnvironmentVariable("EKZ_PROGRAM"), arguments);
    // start() returns before the child reads anything, so the input is buffered and sent while
    // waitForFinished runs. The channel closes after those bytes are written, which gives a child
    // that reads to the end its end of input.
    command.write(input);
    command.closeWriteChannel();
    command.waitForFinished(60000);
    return command.exitCode();
}

}  // namespace

class LabProgramTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test calls this after each case and each data row, also when a failed check returned
    // early, so no password or server reaches the next one.
    void cleanup() {
        shell::setTeacherPasswordHash(QString());
        store::server::stopUsingResultServer();
    }

    // The error column holds a part of the expected message, and empty means that no error may be
    // reported. A row may expect both a server and an error.
    void theSettingsFileIsReadOrRefusedWithItsReason_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QString() << QString();
        QTest::newRow("server") << QByteArray("; lab\n[results]\nserver = host=db user=pc\n")
                                << u"host=db user=pc"_s << QString();
        QTest::newRow("other sections only") << QByteArray("[access]\n") << QString() << QString();
        QTest::newRow("line without a value")
            << QByteArray("[results]\nserver host=db\n") << QString() << u"строка 2"_s;
        QTest::newRow("misspelt setting, the others still used")
            << QByteArray("[results]\nsever=host=db\nserver=host=db2\n") << u"host=db2"_s
            << u"строка 2: неизвестный параметр «results/sever»"_s;
        // libpq's own forms: several hosts, and a semicolon inside an option's value.
        QTest::newRow("commas and semicolons kept")
            << QByteArray(
                   "# lab 12\n[results]\n  server  =  host=a,b dbname=e options='-c x=1;' "
                   "\r\n")
            << u"host=a,b dbname=e options='-c x=1;'"_s << QString();
        QTest::newRow("a bad time limit")
            << QByteArray("[results]\nserver=host=db\nconnect_timeout=0,5\n") << u"host=db"_s
            << u"«results/connect_timeout»"_s;
        QTest::newRow("twice") << QByteArray("[results]\nserver=host=a\nserver=host=b\n")
                               << u"host=a"_s << u"уже задан в строке 2"_s;
    }
    void theSettingsFileIsReadOrRefusedWithItsReason() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, server);
        QFETCH(QString, error);
        testsupport::TemporaryDataRoot root;
        root.writeFile(store::kSettingsFile, contents);
        const store::SettingsReading reading = store::readSettings();
        QCOMPARE(reading.settings.resultServer, server);
        // Any text contains the empty string, so the contains check alone would let an unexpected
        // error through in the rows that expect none.
        QCOMPARE(reading.error.isEmpty(), error.isEmpty());
        QVERIFY2(reading.error.contains(error), qPrintable(reading.error));
    }

    void withoutAFileNothingIsAsked() {
        testsupport::TemporaryDataRoot root;
        testsupport::ScriptedDialogs dialogs;
        QCOMPARE(store::readSettings().error, QString());
        shell::applySettings();
        QVERIFY(!store::server::resultServer());
        QVERIFY(shell::teacherAdmitted());
    }

    void aFileThatCannotBeUsedIsReportedAndTheProgramStartsWithoutIt_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        QTest::newRow("malformed") << QByteArray("[results\nserver\n") << u"строка"_s;
        QTest::newRow("password in the server's string")
            << QByteArray("[results]\nserver=host=db user=pc password=x\n") << u"пароля"_s;
    }
    void aFileThatCannotBeUsedIsReportedAndTheProgramStartsWithoutIt() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        testsupport::TemporaryDataRoot root;
        testsupport::ScriptedDialogs dialogs;
        root.writeFile(store::kSettingsFile, contents);
        // Constructing the program applies the settings, so the file and the scripted dialogs must
        // be in place before it. One error box may follow, and the main form must still exist.
        shell::Program program;
        const auto boxes = dialogs.takeBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes.front().kind, Kind::Error);
        QVERIFY2(boxes.front().text.contains(reason), qPrintable(boxes.front().text));
        QVERIFY(!store::server::resultServer());
        QVERIFY(Form1);
    }

    // A run needs the server from its start: with the server away none begins, so nothing is
    // graded, kept on this computer or written to the test's user.db.
    void aRunDoesNotBeginWhileTheServerIsAway() {
        // keptCount looks in the user data folder. Pointing it at a new, empty one makes the zero
        // below speak for this run alone.
        QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        testsupport::ProgramWorld world;
        TestFolder test(u"Физика"_s);
        test.addAnswer(test.addQuestion(1, u"Вопрос"_s), u"Ответ"_s, 1);
        test.addBand(10, u"Хорошо"_s);
        // libpq takes a host that begins with a slash as the folder of a Unix socket. No server
        // listens in the data root, so the connection fails without any network.
        store::server::useResultServer(
            {u"host=%1 dbname=ekzamenator user=pc"_s.arg(world.root.path()), QString(), QString()},
            QString());
        TestName = test.name();
        tester->Show();
        const QStringList texts = world.dialogs.takeTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(u"Сервер результатов недоступен: "_s),
                 qPrintable(texts.first()));
        QVERIFY(!tester->isVisible() && !rezult->isVisible());
        QCOMPARE(store::server::keptCount(), 0);
        store::server::stopUsingResultServer();
        QVERIFY(test.results().empty());
    }

    // Settings files written before keep working until the password is set again.
    void aStoredPasswordIsSaltedAndMatchesOnlyItself() {
        // Each call draws its own salt, so one password gives two different stored forms. Both
        // must match, since the salt is read back from the form itself.
        const QString first = shell::hashPassword(u"учитель"_s);
        const QString second = shell::hashPassword(u"учитель"_s);
        QVERIFY(first != second);
        QVERIFY(first.startsWith(u"scrypt$65536$8$1$"_s));
        QVERIFY(!first.contains(u"учитель"_s));
        QVERIFY(shell::passwordMatches(u"учитель"_s, first));
        QVERIFY(shell::passwordMatches(u"учитель"_s, second));
        QVERIFY(!shell::passwordMatches(u"Учитель"_s, first));
        QVERIFY(!shell::passwordMatches(u"учитель"_s, u"garbage"_s));
        QVERIFY(!shell::passwordMatches(u"учитель"_s, QString()));
        QVERIFY(shell::passwordMatches(u"учитель"_s, kOldForm));
        QVERIFY(!shell::passwordMatches(u"ученик"_s, kOldForm));
        // A cheaper cost written into the file is not taken.
        QString cheaper = first;
        cheaper.replace(u"scrypt$65536$"_s, u"scrypt$1024$"_s);
        QVERIFY(!shell::passwordMatches(u"учитель"_s, cheaper));
    }

    // The editor and the results zones ask; a wrong password or Cancel leaves the menu as it
    // was; testing never asks.
    void theTeacherWindowsAskForThePassword_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QStringList>("texts");
        const std::optional<QString> none;
        QTest::newRow("editor, right")
            << u"Options"_s << std::optional(u"учитель"_s) << true << QStringList{kPrompt};
        QTest::newRow("results, wrong") << u"re"_s << std::optional(u"ученик"_s) << false
                                        << QStringList{kPrompt, u"Неверный пароль"_s};
        QTest::newRow("editor, cancel") << u"Options"_s << none << false << QStringList{kPrompt};
        QTest::newRow("testing") << u"Test"_s << none << true << QStringList{};
    }
    void theTeacherWindowsAskForThePassword() {
        QFETCH(QString, zone);
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, opened);
        QFETCH(QStringList, texts);
        testsupport::ProgramWorld world;
        shell::setTeacherPasswordHash(shell::hashPassword(u"учитель"_s));
        // Testing gets no scripted answer and expects an empty list of texts, so a password prompt
        // there would fail the comparison.
        if (zone != u"Test"_s) world.dialogs.willTypePassword(typed);
        Form1->Show();
        if (zone == u"Options"_s) Form1->OptionsMouseUp();
        if (zone == u"re"_s) Form1->reMouseUp();
        if (zone == u"Test"_s) Form1->TestMouseUp();
        QCOMPARE(world.dialogs.takeTexts(), texts);
        QCOMPARE(promt->isVisible(), opened);
        QCOMPARE(Form1->isVisible(), !opened);
    }

    // With the teacher's login on the server, the password typed is checked by logging in
    // with it: not by a stored form, not by a line of the password file. The session's copy
    // is overwritten once the menu is back.
    void theServerChecksTheTeacherPassword() {
        LabServer lab;
        testsupport::ProgramWorld world;
        // The file offers the right password for the login guarded, which libpq would use if the
        // program gave none. The wrong password typed below must still be refused, which shows
        // that the typed one is what reaches the server.
        world.root.writeFile(u"pgpass"_s, "*:*:*:guarded:учитель\n");
        // libpq ignores a password file that the group or others can access, so with wider rights
        // this file would play no part and the check would prove nothing.
        QFile::setPermissions(world.root.file(u"pgpass"_s), QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(world.root.file(u"pgpass"_s)));
        const auto unsetPasswordFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
        store::server::ServerAddress learner = lab.learner();
        learner.connectTimeout = 2;
        store::server::useResultServer(learner, u"guarded"_s);
        Form1->Show();

        world.dialogs.willTypePassword(u"ученик"_s);
        Form1->reMouseUp();
        QCOMPARE(world.dialogs.takeTexts(), (QStringList{kPrompt, u"Неверный пароль"_s}));
        QVERIFY(!promt->isVisible());

        // A literal made with _s points at constant data, while this constructor copies the seven
        // letters into a writable buffer. Copies of a QString share that buffer, so overwriting it
        // in place shows up in typed as seven zero characters.
        const QString typed(u"учитель"_s.constData(), 7);
        world.dialogs.willTypePassword(typed);
        Form1->reMouseUp();
        QCOMPARE(world.dialogs.takeTexts(), QStringList{kPrompt});
        QVERIFY(promt->isVisible());
        promt->Close();
        QVERIFY(Form1->isVisible());
        QCOMPARE(typed, QString(7, QChar(0)));

        // A paused server does not answer, so the login ends neither as right nor as wrong. It is
        // resumed before the checks because a failed check returns at once and would leave it
        // paused.
        lab.cluster().pause();
        world.dialogs.willTypePassword(u"учитель"_s);
        Form1->reMouseUp();
        lab.cluster().resume();
        const auto boxes = world.dialogs.takeBoxes();
        QCOMPARE(boxes.size(), size_t(2));
        QCOMPARE(boxes.back().kind, Kind::Error);
        QVERIFY2(boxes.back().text.contains(u"недоступен"_s), qPrintable(boxes.back().text));
        QVERIFY(!promt->isVisible());
    }

    // Only the password's line changes: comments, the other lines, the owner, the group and
    // the mode stay as the administrator left them.
    void theCommandChangesOnlyThePasswordLine_data() {
        // The salt makes the new stored form unpredictable, so a row gives just the fixed bytes
        // before and after it.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("expectedStart");
        QTest::addColumn<QByteArray>("expectedEnd");
        const QByteArray head = "; lab 12\r\n[results]\r\nserver = host=db user=pc;x\r\n";
        QTest::newRow("a line to change")
            << head +
                   "[access]\r\n# set by the command\r\nteacher_password = " + kOldForm.toLatin1() +
                   "\r\n"
            << head + "[access]\r\n# set by the command\r\nteacher_password = scrypt$"
            << QByteArray("\r\n");
        // The new line goes after the last line of the section that is not blank, so the empty
        // line before the next section stays where it was.
        QTest::newRow("a section to add to")
            << QByteArray("[access]\n; teacher\n\n[results]\nserver = host=db\n")
            << QByteArray("[access]\n; teacher\nteacher_password = scrypt$")
            << QByteArray("\n\n[results]\nserver = host=db\n");
        // This file does not end in a newline. The command has to finish the last line first, or
        // the section header would be glued to host=db.
        QTest::newRow("a section to make") << QByteArray("[results]\nserver = host=db")
                                           << QByteArray(
                                                  "[results]\nserver = host=db\n\n"
                                                  "[access]\nteacher_password = scrypt$")
                                           << QByteArray("\n");
    }
    void theCommandChangesOnlyThePasswordLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, expectedStart);
        QFETCH(QByteArray, expectedEnd);
        testsupport::TemporaryDataRoot root;
        root.writeFile(store::kSettingsFile, before);
        const QByteArray path = QFile::encodeName(root.file(store::kSettingsFile));
        constexpr gid_t kPupils = 65534;
        // A process of group 0 gives the file to another group, so that a replacement left in the
        // creator's group would be noticed. An ordinary process cannot give a file to a group it
        // is not in, so it uses its own.
        QCOMPARE(::chown(path.constData(), ::geteuid(), ::getegid() == 0 ? kPupils : ::getegid()),
                 0);
        // With the common umask 022 a newly created file would get 0644, so 0640 after the command
        // shows that the mode was carried over.
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        struct stat old {};
        ::stat(path.constData(), &old);
        QCOMPARE(runCommand({u"--set-teacher-password"_s}, "учитель\n"), 0);
        QFile file(root.file(store::kSettingsFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        QVERIFY2(after.startsWith(expectedStart) && after.endsWith(expectedEnd), after.constData());
        struct stat now {};
        ::stat(path.constData(), &now);
        QCOMPARE(now.st_uid, old.st_uid);
        QCOMPARE(now.st_gid, old.st_gid);
        QCOMPARE(now.st_mode, old.st_mode);
        // The checks of start and end say nothing of the bytes between them. Matching the password
        // against the file as read back shows that the whole form was written.
        QVERIFY(
            shell::passwordMatches(u"учитель"_s, store::readSettings().settings.teacherPassword));
    }

    void theCommandStoresTheTeacherPassword() {
        testsupport::TemporaryDataRoot root;
        root.writeFile(store::kSettingsFile, "[results]\nserver=host=db user=pc\n");
        QCOMPARE(runCommand({u"--set-teacher-password"_s}, "учитель\n"), 0);
        const store::Settings settings = store::readSettings().settings;
        QCOMPARE(settings.resultServer, u"host=db user=pc"_s);
        QVERIFY(shell::passwordMatches(u"учитель"_s, settings.teacherPassword));
        QVERIFY(!root.file(store::kSettingsFile).isEmpty());
    }

    // Code 1 is expected where the password or the settings stop --set-teacher-password, and code
    // 2 where the argument of --init-server is missing or holds a password. Empty settings mean
    // that no file is written.
    void theCommandsRefuseWhatTheyCannotUse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::newRow("empty password")
            << QStringList{u"--set-teacher-password"_s} << QByteArray() << QByteArray("\n") << 1;
        QTest::newRow("one-character password")
            << QStringList{u"--set-teacher-password"_s} << QByteArray("[access]\n")
            << QByteArray("x\n") << 1;
        QTest::newRow("blank password") << QStringList{u"--set-teacher-password"_s} << QByteArray()
                                        << QByteArray("       \n") << 1;
        QTest::newRow("malformed settings") << QStringList{u"--set-teacher-password"_s}
                                            << QByteArray("garbage\n") << QByteArray("x\n") << 1;
        // With a teacher login named, the server checks the password and a stored form would have
        // no use, so the command refuses a password it otherwise accepts.
        QTest::newRow("the server checks the teacher's password")
            << QStringList{u"--set-teacher-password"_s}
            << QByteArray("[results]\nserver=host=db user=pc\nteacher=teacher\n")
            << QByteArray("учитель\n") << 1;
        QTest::newRow("password in the string")
            << QStringList{u"--init-server"_s, u"host=db password=x"_s} << QByteArray()
            << QByteArray() << 2;
        QTest::newRow("no string")
            << QStringList{u"--init-server"_s} << QByteArray() << QByteArray() << 2;
    }
    void theCommandsRefuseWhatTheyCannotUse() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        testsupport::TemporaryDataRoot root;
        if (!settings.isEmpty()) root.writeFile(store::kSettingsFile, settings);
        QCOMPARE(runCommand(arguments, input), code);
        QFile file(root.file(store::kSettingsFile));
        // A refusal must leave the file byte for byte as it was. Where there was none, open fails
        // and the empty array equals the empty settings of that row.
        QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), settings);
    }
};

EKZ_TEST_MAIN(LabProgramTest)
#include "test_lab_program.moc"
