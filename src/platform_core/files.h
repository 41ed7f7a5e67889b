#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The whole content of a regular file, or nothing for a missing or unreadable file and for
// anything else found under that name: a folder, a pipe, a device. Opening never waits, as an
// ordinary open of a pipe without a writer would, for good, and no more is read than the size
// the file had when it was opened, or than `most` bytes when that is less. On failure errno
// holds the system's reason, or 0 for something that is no regular file.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 most = -1);

}  // namespace platform
