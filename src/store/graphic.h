#pragma once

#include <QByteArray>
#include <QImage>

// The stored form of a picture field: an 8-byte header (count 1, type 0x0100, the number of
// bytes that follow, little-endian) and a bitmap in the BMP file format.
namespace store {

// The bitmap file inside a stored value. The header is skipped only when it is whole and
// consistent; any other value is taken as a bitmap file as it stands.
QByteArray bitmapOf(const QByteArray& value);
// The picture of a stored value; a null image for an empty or unreadable value.
QImage pictureOf(const QByteArray& value);
// The longest side a stored picture has: a photograph stays a picture of a few megabytes.
inline constexpr int kLongestStoredSide = 1024;

// A picture in the stored form, converted to a bitmap whatever it was loaded from; a picture
// longer than kLongestStoredSide on a side is scaled down smoothly to that, keeping its shape.
QByteArray graphicValue(const QImage& picture);
// A bitmap file in the stored form: the header, then the file as it is.
QByteArray graphicValue(const QByteArray& bitmap);

}  // namespace store
