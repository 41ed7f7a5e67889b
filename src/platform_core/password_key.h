#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The key PBKDF2 with HMAC-SHA-256 derives from a password and a salt in the given number of
// iterations (RFC 8018), keyBytes long.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes);

// The cost of scrypt (RFC 7914): cpuCost (N, a power of two) blocks of 128 × blockSize bytes
// each are held at once, so that every guess needs that much memory as well as time.
struct ScryptCost {
    quint64 cpuCost;
    quint64 blockSize;
    quint64 parallelism;
};

// The key scrypt derives from a password and a salt, keyBytes long; nothing when the cost is
// not one scrypt takes or its memory cannot be had.
std::optional<QByteArray> scryptKey(const QByteArray& password, const QByteArray& salt,
                                    const ScryptCost& cost, int keyBytes);

// Overwrites the characters of a secret where they lie, in every copy that shares them, then
// empties it: clearing alone would leave them in freed memory.
void wipeSecret(QString& secret);
void wipeSecret(QByteArray& secret);

}  // namespace platform
