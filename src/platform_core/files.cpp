/*
 * Opens the path first and questions the open descriptor afterwards, so that the type and size it
 * tests belong to the very file it then reads.
 */
#include "platform_core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>

namespace platform {

std::optional<QByteArray> readRegularFile(const QString& path, qint64 most) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int reason = S_ISREG(status.st_mode) ? errno : 0;
        ::close(descriptor);
        errno = reason;
        return std::nullopt;
    }
    QFile file;
    // On success the QFile takes over the descriptor and closes it when it is destroyed, on every
    // later return.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const qint64 size = qint64(status.st_size);
    QByteArray content = file.read(most < 0 ? size : std::min(most, size));
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return content;
}

}  // namespace platform
