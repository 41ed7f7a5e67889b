#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

// The computers of a lab, each a helper program with its own user data folder (or all of them
// in one, programs of one user as on a terminal server), started all at once:
// PROGRAM CONNECTION TEST pc<i>- COUNT.
class LabComputers {
  public:
    LabComputers(const QString& program, const QString& connection, int computers,
                 bool oneHome = false)
        : program_(program), connection_(connection), computers_(computers) {
        for (int i = 0; i < (oneHome ? 1 : computers); ++i)
            homes_.push_back(std::make_unique<QTemporaryDir>());
    }
    void start(int count, int computers = -1) {
        processes_.clear();
        for (int i = 0; i < (computers < 0 ? computers_ : computers); ++i) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_DATA_HOME"),
                               homes_[size_t(i) % homes_.size()]->path());
            process->setProcessEnvironment(environment);
            process->start(program_, {connection_, QStringLiteral("Физика"),
                                      QStringLiteral("pc%1-").arg(i), QString::number(count)});
            processes_.push_back(std::move(process));
        }
    }
    // What a computer still keeps after all of them are done (the first number it printed), the
    // most of any; -1 when one of them failed. A program of one user that ends before the
    // others counts what they are still sending.
    int waitForAll() {
        printed_.clear();
        int kept = 0;
        for (auto& process : processes_) {
            const bool ended =
                process->state() == QProcess::NotRunning || process->waitForFinished(300000);
            if (!ended || process->exitCode() != 0) {
                qWarning("%s", process->readAllStandardError().constData());
                return -1;
            }
            printed_.push_back(process->readAllStandardOutput().simplified().split(' '));
            kept = std::max(kept, printed_.back().value(0).toInt());
        }
        return kept;
    }
    // Programs not ended, as far as the events seen so far tell.
    int running() const {
        return int(std::count_if(processes_.begin(), processes_.end(), [](const auto& process) {
            return process->state() != QProcess::NotRunning;
        }));
    }
    // Kills one of the programs still running, as a power button would.
    void killOne() {
        const auto running = std::find_if(
            processes_.begin(), processes_.end(),
            [](const auto& process) { return process->state() != QProcess::NotRunning; });
        QVERIFY(running != processes_.end());
        (*running)->kill();
        (*running)->waitForFinished();
        processes_.erase(running);
    }
    QString firstHome() const { return homes_.front()->path(); }
    // The sum of the numbers the computers printed at that place, from 0.
    int printedTotal(int place) const {
        int total = 0;
        for (const QList<QByteArray>& numbers : printed_) total += numbers.value(place).toInt();
        return total;
    }

  private:
    QString program_;
    QString connection_;
    int computers_;
    std::vector<std::unique_ptr<QTemporaryDir>> homes_;
    std::vector<std::unique_ptr<QProcess>> processes_;
    std::vector<QList<QByteArray>> printed_;
};
