#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// Bytes of a file whose every read is checked against its size: a read outside it fails with
// the error of a damaged table, which names the file and what was out of place.
namespace store::paradox {

[[noreturn]] void failDamaged(const QString& file, const QString& what);

class CheckedBytes {
  public:
    CheckedBytes(const QString& file, const QByteArray& bytes) : file_(file), bytes_(bytes) {}

    const QString& file() const { return file_; }
    qint64 size() const { return bytes_.size(); }
    bool holds(qint64 offset, qint64 length) const {
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    // The bytes at the offset, which must lie inside the file; what names them in the error.
    const uchar* at(qint64 offset, qint64 length, QStringView what) const {
        if (!holds(offset, length)) failDamaged(file_, what.toString());
        return reinterpret_cast<const uchar*>(bytes_.constData()) + offset;
    }
    quint8 byte(qint64 offset, QStringView what) const { return *at(offset, 1, what); }
    quint16 word(qint64 offset, QStringView what) const {
        return qFromLittleEndian<quint16>(at(offset, 2, what));
    }
    quint32 longWord(qint64 offset, QStringView what) const {
        return qFromLittleEndian<quint32>(at(offset, 4, what));
    }
    [[noreturn]] void fail(const QString& what) const { failDamaged(file_, what); }

  private:
    QString file_;
    QByteArray bytes_;
};

}  // namespace store::paradox
