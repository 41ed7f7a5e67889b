#pragma once

#include <QVariant>

#include "paradox/blob_file.h"
#include "paradox/paradox_table.h"

// The values of a record's fields. Numbers are kept high byte first with the sign bit flipped
// (a negative floating-point number has every bit flipped), so that the bytes sort as the
// values do; all bytes zero is an empty value.
namespace store::paradox {

// A field's value, or why it cannot be one: then the value is empty and the problem says what
// was wrong, for the table's notes.
struct FieldValue {
    QVariant value;
    QString problem;
};

// Whether the field holds text, which the table decodes once it knows the texts' code page.
bool isText(FieldType type);

// The value of a field whose bytes (field.width() of them) start at data; texts as their bytes.
FieldValue fieldValue(const FieldInfo& field, const uchar* data, const BlobFile& blobs);

}  // namespace store::paradox
