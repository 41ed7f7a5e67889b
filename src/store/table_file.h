#pragma once

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "store/connection.h"
#include "store/table.h"
#include "store/table_schema.h"

namespace store {

// The file behind a table object: where it lies, while it is open the connection and the schema
// read from it, and the errors that name it. The other parts of the table read and write the
// file through it.
class TableFile {
  public:
    // Settings; they survive close and open.
    QString databaseName;
    QString tableName;
    TableFormat tableType = TableFormat::Default;

    // What an open table holds; nothing of it outlives a close.
    std::unique_ptr<Connection> db;
    TableSchema schema;
    QString path;

    // Connects to the file, or to the engine registered for it; a missing folder or file fails.
    void connect();
    // A file that bears the name of a test's table but lacks one of its fields is refused.
    void readSchema();
    void close();
    // Makes an empty table file here, replacing one of that name; the folder must exist.
    void create(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes) const;

    // Names and errors.
    QString displayPath() const;
    [[noreturn]] void fail(const QString& text) const;
    void requireActive() const {
        if (!db) failClosed();
    }
    bool isWritable() const;
    void requireWritable() const;

    // A loop asks for the same few fields by the same names each time, mostly by literals whose
    // text need not be compared again; the names are held, so their texts stay where they are.
    int fieldIndex(const QString& name) const {
        requireActive();
        for (const AskedField& asked : askedFields_)
            if (asked.field >= 0 && name.constData() == asked.name.constData() &&
                name.size() == asked.name.size())
                return asked.field;
        return lookUpField(name);
    }
    const FieldDef& fieldDef(int field) const { return schema.fields.at(size_t(field)); }

    // Pages that a change freed go back to the file system.
    void releaseFreePages() const;

  private:
    [[noreturn]] void failClosed() const;
    QString resolveFile() const;
    void requireTestTableFields() const;
    int lookUpField(const QString& name) const;

    mutable std::optional<bool> writable_;
    struct AskedField {
        QString name;
        int field = -1;
    };
    static constexpr int kFieldsRemembered = 8;
    mutable std::array<AskedField, kFieldsRemembered> askedFields_;
    mutable int nextAsked_ = 0;
};

}  // namespace store
