#pragma once

#include <optional>
#include <utility>

#include "store/control_notifier.h"
#include "store/record_buffer.h"
#include "store/table.h"
#include "store/table_file.h"
#include "store/visible_set.h"

// The inside of a table object, shared by the table and its fields: its file, the visible set,
// the record buffer and the notifier of its controls, and the steps that involve more than one
// of them (opening, saving before a move, following a master).
namespace store {

struct Table::Impl {
    explicit Impl(Table& owner) : q(owner), notifier(owner) {}

    Table& q;
    TableFile file;
    VisibleSet visible{file};
    RecordBuffer record{file};
    ControlNotifier notifier;
    // Opened while the controls were disabled: the first records are read by the work that
    // disabled them, or when they are enabled again.
    bool firstReadDue = false;

    // Opening.
    void openFile();
    void setUpFromSchema();
    void readDueRecords();
    void closeFile();

    // Values: the record being edited, else the stored one. Both stay valid until the table
    // reads or changes anything else.
    const QVariant& currentValue(int field) {
        file.requireActive();
        if (record.editing()) return record.value(field);
        return visible.currentValue(field);
    }
    // The current value of a field when it is kept as a whole number, else nullptr.
    const std::optional<qint64>* currentWholeNumber(int field) {
        file.requireActive();
        return record.editing() ? nullptr : visible.currentWholeNumber(field);
    }
    qint64 currentSize(int field);
    void setValue(int field, const QVariant& stored);

    // Changes.
    void setState(TableState next) {
        if (record.setState(next)) notifier.tellState();
    }
    void saveOrDrop();
    void settleDetails();
    void settle() {
        if (record.editing()) saveOrDrop();
        if (!notifier.details().empty()) settleDetails();
    }
    void postRecord();
    void dropRecord();
    void beginInsert();
    void beginEdit();
    void removeRecord();
    // Saves or drops the record being changed, moves, and tells when another record is current.
    template <class Step>
    void move(Step step) {
        file.requireActive();
        settle();
        const int before = visible.cursor().position();
        step(visible.cursor());
        if (visible.cursor().position() != before) notifier.announceRecord();
    }
    // The visible set is read anew around the current record, which the controls learn.
    void readAgainKeeping();
    void masterChanged();
    std::optional<qint64> currentKey() { return file.db ? visible.cursor().key() : std::nullopt; }
};

}  // namespace store
