#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "os/os.h"

namespace testsupport {

// A fresh, empty data root that is the current directory while it lives.
class TemporaryDataRoot {
  public:
    TemporaryDataRoot();
    ~TemporaryDataRoot();
    QString path() const { return folder_.path(); }
    // Path of a file or folder below the data root.
    QString file(const QString& relative) const;
    // Makes a folder (and its parents) below the data root.
    void makeFolder(const QString& relative) const;
    // Writes a file below the data root, making its folder.
    void writeFile(const QString& relative, const QByteArray& content = {}) const;
    // Entries that bear a file's name but are no regular file, making their folder: a named
    // pipe, whose reading waits for a writer, and a link to the null device.
    void makePipe(const QString& relative) const;
    void makeDeviceLink(const QString& relative) const;

  private:
    QString previous_;
    QTemporaryDir folder_;
};

// Records the paths handed to the shell instead of opening them, while it lives.
class ShellOpenRecorder {
  public:
    ShellOpenRecorder();
    ~ShellOpenRecorder();
    QStringList opened;

  private:
    os::ShellOpener previous_;
};

}  // namespace testsupport
