#pragma once

#include <QByteArray>
#include <optional>

#include "paradox/checked_bytes.h"

// The .MB file of a table: 4 KB blocks, the first a header; a value lives alone in a run of
// blocks of its own or shares a sub-allocated block with up to 63 others.
namespace store::paradox {

// The 10 bytes at the end of a blob field in a record: where the value is and how long it is.
struct BlobTail {
    quint32 location = 0;  // offset of its block in the .MB file, and the value's slot there
    quint32 length = 0;
    static constexpr int kSize = 10;
};

class BlobFile {
  public:
    // A missing file is an empty one; it fails only when a value is looked up in it.
    BlobFile(const QString& file, const QByteArray& bytes) : bytes_(file, bytes) {}

    bool isMissing() const { return bytes_.size() == 0; }
    // The whole value that the tail points at.
    QByteArray value(const BlobTail& tail) const;

  private:
    QByteArray single(qint64 block, quint32 length) const;
    QByteArray subAllocated(qint64 block, int slot, quint32 length) const;

    CheckedBytes bytes_;
};

}  // namespace store::paradox
