#include "platform_core/password_key.h"

#include <openssl/evp.h>

#include <QMessageAuthenticationCode>
#include <QtEndian>

namespace platform {
namespace {

// One block of the key: U1 = HMAC(password, salt || index), Un = HMAC(password, Un-1), and the
// block is U1 xor U2 xor ... xor Uiterations.
QByteArray keyBlock(QMessageAuthenticationCode& hmac, const QByteArray& salt, int iterations,
                    quint32 index) {
    const quint32 bigEndianIndex = qToBigEndian(index);
    hmac.reset();
    hmac.addData(salt);
    hmac.addData(reinterpret_cast<const char*>(&bigEndianIndex), sizeof bigEndianIndex);
    QByteArray link = hmac.result();
    QByteArray block = link;
    for (int round = 1; round < iterations; ++round) {
        hmac.reset();
        hmac.addData(link);
        link = hmac.result();
        for (qsizetype at = 0; at < block.size(); ++at) block[at] = char(block[at] ^ link[at]);
    }
    return block;
}

// The writes go through a volatile pointer, so that the compiler cannot drop them as stores to
// memory that is about to be freed. The buffer is written as it is, shared or not: every copy
// sharing it holds the same secret. Text the program holds as constant data is no secret.
void overwrite(void* data, size_t bytes) {
    volatile unsigned char* at = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) at[i] = 0;
}

}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes) {
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, password);
    QByteArray key;
    for (quint32 index = 1; key.size() < keyBytes; ++index)
        key += keyBlock(hmac, salt, iterations, index);
    key.truncate(keyBytes);
    return key;
}

std::optional<QByteArray> scryptKey(const QByteArray& password, const QByteArray& salt,
                                    const ScryptCost& cost, int keyBytes) {
    // The memory the cost needs, and a little more for the work area around it.
    const quint64 memory = 128 * cost.blockSize * (cost.cpuCost + cost.parallelism + 2);
    QByteArray key(keyBytes, Qt::Uninitialized);
    const int done =
        EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()),
                       size_t(salt.size()), cost.cpuCost, cost.blockSize, cost.parallelism, memory,
                       reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()));
    if (done != 1) return std::nullopt;
    return key;
}

void wipeSecret(QString& secret) {
    if (secret.data_ptr().isMutable())
        overwrite(const_cast<QChar*>(secret.constData()), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

void wipeSecret(QByteArray& secret) {
    if (secret.data_ptr().isMutable())
        overwrite(const_cast<char*>(secret.constData()), size_t(secret.size()));
    secret.clear();
}

}  // namespace platform
