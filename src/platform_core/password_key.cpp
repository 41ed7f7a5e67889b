#include "platform_core/password_key.h"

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

}  // namespace platform
