#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

#include "store/table.h"

namespace store {

class TableFile;

// The record being edited or inserted: the table's state, the values of the record's fields
// until they are posted or dropped, and the statements that store and delete records.
class RecordBuffer {
  public:
    explicit RecordBuffer(const TableFile& file) : file_(file) {}
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    TableState state() const { return state_; }
    // Whether it changed; telling the others is left to the caller.
    bool setState(TableState next) { return std::exchange(state_, next) != next; }
    bool editing() const { return state_ == TableState::Edit || state_ == TableState::Insert; }
    bool inserting() const { return state_ == TableState::Insert; }
    bool modified() const { return modified_; }
    // The key of the record the last post stored; 0 before the first post since open.
    qint64 postedKey() const { return postedKey_; }

    // The value of a field of the record being edited or inserted.
    const QVariant& value(int field) const { return values_.at(size_t(field)); }
    const std::vector<QVariant>& values() const { return values_; }
    // Fails with EDatabaseError unless the table is being edited, and for an auto-increment
    // field, which the table fills itself.
    void setValue(int field, const QVariant& stored);

    // An edit or insert begins with these values, unchanged so far.
    void begin(std::vector<QVariant> values);
    // The values of the stored record with this key; fails when another program deleted it.
    std::vector<QVariant> readRecord(qint64 key) const;
    // The first required field without a value, if any.
    std::optional<int> missingRequiredField() const;
    // Stores the record (inserted, or as the one with this key) in one write transaction and
    // returns its key; a duplicate key fails with EDatabaseError naming the key's values.
    qint64 write(std::optional<qint64> key);
    // The values are dropped; a post gives the key of the record it stored.
    void finish(std::optional<qint64> posted = std::nullopt);
    void remove(qint64 key);
    // The table is closed.
    void close();

  private:
    std::vector<std::pair<QString, QVariant>> keyValues() const;
    qint64 insertRow();
    const QString& insertStatement();
    qint64 updateRow(qint64 key);

    const TableFile& file_;
    TableState state_ = TableState::Inactive;
    std::vector<QVariant> values_;
    bool modified_ = false;
    qint64 postedKey_ = 0;
    QString insertText_;
};

}  // namespace store
