/*
 * Runs a command whose body throws and checks what its user would get: the exit code, the output
 * so far and the error text. runFailing builds the command around a given failure and hands it to
 * shell::runCommand with streams that write into strings. One test goes through the foreign
 * failures by index, the other throws the program's own error.
 */
#include <QTextStream>

#include "command_line/command_line.h"
#include "foreign_failures.h"
#include "platform_core/error.h"
#include "test_main.h"

namespace {

struct CommandRun {
    int code;
    QString out;
    QString err;
};

CommandRun runFailing(const std::function<void()>& failure) {
    const shell::Command command{QStringLiteral("--fail"), QString(), QStringLiteral("fails"),
                                 [&failure](const QStringList&, shell::CommandOutput& output) {
                                     // Written before the failure, so the test can see that output
                                     // made earlier survives it.
                                     output.out << QStringLiteral("начато") << Qt::endl;
                                     failure();
                                     // Reached only if the failure did not throw; the code
                                     // comparison then fails, as long as kCommandFailed is
                                     // non-zero.
                                     return 0;
                                 }};
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    shell::CommandOutput output{outStream, errStream};
    const int code = shell::runCommand(command, {}, output);
    return {code, out, err};
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Whatever a command throws ends it with a Russian line on stderr and a non-zero exit.
    void foreignFailureOfACommandIsToldInRussian_data() {
        QTest::addColumn<int>("failure");
        const auto failures = testsupport::foreignFailures();
        // The row carries just an index; the test fetches the failure again by it.
        for (size_t i = 0; i < failures.size(); ++i) QTest::newRow(failures[i].name) << int(i);
    }
    void foreignFailureOfACommandIsToldInRussian() {
        QFETCH(int, failure);
        const testsupport::ForeignFailure foreign =
            testsupport::foreignFailures().at(size_t(failure));
        const CommandRun run = runFailing(foreign.raise);
        QCOMPARE(run.code, shell::kCommandFailed);
        QCOMPARE(run.out, QStringLiteral("начато\n"));
        QCOMPARE(run.err, foreign.told + QLatin1Char('\n'));
    }

    void ownErrorOfACommandIsToldAsItIs() {
        const CommandRun run =
            runFailing([] { throw platform::EInOutError(QStringLiteral("Нет папки «тест»")); });
        QCOMPARE(run.code, shell::kCommandFailed);
        // The error's own text comes out unchanged, with one newline added.
        QCOMPARE(run.err, QStringLiteral("Нет папки «тест»\n"));
    }
};

EKZ_TEST_MAIN(CommandLineTest)

#include "test_command_line.moc"
