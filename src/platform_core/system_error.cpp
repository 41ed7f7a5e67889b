/*
 * Maps errno values to short Russian phrases, with one phrase for causes that look the same to the
 * user.
 */
#include "platform_core/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Takes the code as an argument, so the caller should save errno before another call overwrites
// it.
QString systemErrorText(int code) {
    switch (code) {
        case EEXIST:
        case ENOTEMPTY:
            return QStringLiteral("такой файл или папка уже есть");
        case EACCES:
        case EPERM:
            return QStringLiteral("доступ запрещён");
        case ENOSPC:
        // A used-up quota counts as a full disk, even if the disk itself has room.
        case EDQUOT:
            return QStringLiteral("нет места на диске");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("файл или папка не найдены");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case EINVAL:
        case EILSEQ:
            return QStringLiteral("недопустимое имя");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("файл занят другой программой");
        case EIO:
            return QStringLiteral("ошибка чтения или записи диска");
        case ENOMEM:
            return QStringLiteral("не хватает памяти");
        case EAGAIN:
            return QStringLiteral("системе не хватает ресурсов");
        default:
            // strerror answers in the locale's encoding and may reuse its buffer, so the text is
            // converted to a QString at once.
            return QString::fromLocal8Bit(std::strerror(code));
    }
}

}  // namespace platform
