#pragma once

#include <QByteArray>

namespace platform {

// The key PBKDF2 with HMAC-SHA-256 derives from a password and a salt in the given number of
// iterations (RFC 8018), keyBytes long.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes);

}  // namespace platform
