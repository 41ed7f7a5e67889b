/*
 * Converts between pictures and their stored bytes. Writing scales the image if needed, encodes it
 * as a BMP file in memory and passes that to the byte-array overload, which puts the header in
 * front. Reading strips the header through bitmapOf and decodes the rest.
 */
#include "store/graphic.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>

namespace store {
namespace {

constexpr int kHeaderSize = 8;
constexpr quint16 kCount = 1;
constexpr quint16 kType = 0x0100;

QImage storedSize(const QImage& picture) {
    // Only the longer side decides: 2048 x 1024 becomes 1024 x 512, while smaller pictures are
    // never enlarged.
    if (std::max(picture.width(), picture.height()) <= kLongestStoredSide) return picture;
    return picture.scaled(kLongestStoredSide, kLongestStoredSide, Qt::KeepAspectRatio,
                          Qt::SmoothTransformation);
}

}  // namespace

QByteArray bitmapOf(const QByteArray& value) {
    if (value.size() < kHeaderSize) return value;
    const auto* bytes = reinterpret_cast<const uchar*>(value.constData());
    // The length must match exactly: a value of 108 bytes has a header only if this field says
    // 100. A bare bitmap file starts with the letters BM, not with 1, and passes through whole.
    const bool header =
        qFromLittleEndian<quint16>(bytes) == kCount &&
        qFromLittleEndian<quint16>(bytes + 2) == kType &&
        qFromLittleEndian<quint32>(bytes + 4) == quint32(value.size() - kHeaderSize);
    return header ? value.mid(kHeaderSize) : value;
}

QImage pictureOf(const QByteArray& value) {
    QImage picture;
    if (!value.isEmpty()) picture.loadFromData(bitmapOf(value), "BMP");
    return picture;
}

QByteArray graphicValue(const QImage& picture) {
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    storedSize(picture).save(&buffer, "BMP");
    return graphicValue(bitmap);
}

QByteArray graphicValue(const QByteArray& bitmap) {
    QByteArray value(kHeaderSize, '\0');
    auto* bytes = reinterpret_cast<uchar*>(value.data());
    qToLittleEndian<quint16>(kCount, bytes);
    qToLittleEndian<quint16>(kType, bytes + 2);
    qToLittleEndian<quint32>(quint32(bitmap.size()), bytes + 4);
    return value + bitmap;
}

}  // namespace store
