#pragma once

#include <QVariant>

#include "paradox/blob_file.h"
#include "paradox/paradox_table.h"
#include "platform_core/codepages.h"

// The values of a record's fields. Numbers are kept high byte first with the sign bit flipped
// (a negative floating-point number has every bit flipped), so that the bytes sort as the
// values do; all bytes zero is an empty value.
namespace store::paradox {

struct ValueContext {
    platform::CodePage codePage;
    const BlobFile& blobs;
    const QString& file;  // the table's, for the error of a value that cannot be one
};

// The value of a field whose bytes (field.width() of them) start at data.
QVariant fieldValue(const FieldInfo& field, const uchar* data, const ValueContext& context);

}  // namespace store::paradox
