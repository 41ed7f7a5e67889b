/*
 * Gives tests a scratch directory to work in and a recorder in place of the shell's opener. Both
 * helpers swap process-wide state in the constructor and put it back in the destructor, so nested
 * ones must end in reverse order.
 */
#include "data_root.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TemporaryDataRoot::TemporaryDataRoot() : previous_(QDir::currentPath()) {
    QDir::setCurrent(folder_.path());
}

// Leaves the folder before folder_, which is destroyed after this body, removes it from disk.
TemporaryDataRoot::~TemporaryDataRoot() { QDir::setCurrent(previous_); }

QString TemporaryDataRoot::file(const QString& relative) const {
    return folder_.filePath(relative);
}

void TemporaryDataRoot::makeFolder(const QString& relative) const {
    QDir(folder_.path()).mkpath(relative);
}

void TemporaryDataRoot::writeFile(const QString& relative, const QByteArray& content) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // A failed open is silent; empty content still creates the file, or empties an existing one.
    if (out.open(QIODevice::WriteOnly)) out.write(content);
}

void TemporaryDataRoot::makePipe(const QString& relative) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).path());
    ::mkfifo(QFile::encodeName(path).constData(), 0666);
}

void TemporaryDataRoot::makeDeviceLink(const QString& relative) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile::link(QStringLiteral("/dev/null"), path);
}

// The opener captures this, so the recorder must stay at one address until its destructor runs.
ShellOpenRecorder::ShellOpenRecorder()
    : previous_(os::setShellOpener([this](const QString& path) { opened << path; })) {}

ShellOpenRecorder::~ShellOpenRecorder() { os::setShellOpener(std::move(previous_)); }

}  // namespace testsupport
