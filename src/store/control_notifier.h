#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/table.h"

namespace store {

// Tells the controls bound to a table, and the tables that are its details, what changed: the
// state, the current record, the visible set, a field of the record being edited. While the
// controls are disabled (a scan) nothing is told; what was not told is told once when they are
// enabled again. The controls hand their pending input to the record through it.
class ControlNotifier {
  public:
    explicit ControlNotifier(Table& table) : table_(table) {}
    ControlNotifier(const ControlNotifier&) = delete;
    ControlNotifier& operator=(const ControlNotifier&) = delete;

    // A scan passes a record change at every record; it is told only to those who listen.
    void countRecordListeners(int change) { recordListeners_ += change; }

    // The key of the current record, asked only at the first of nested disables: the details
    // follow a scan only when it ended on another record.
    template <class CurrentKey>
    void disable(CurrentKey currentKey) {
        if (disabled_++ > 0) return;
        keyBeforeScan_ = currentKey();
    }
    // Whether this enabling was the last one due, after which the untold is told.
    bool enable() { return disabled_ > 0 && --disabled_ == 0; }
    bool disabled() const { return disabled_ > 0; }
    // The controls learn the visible set and the current record anew; the details follow
    // only when the scan left another record current than it found.
    template <class CurrentKey>
    void tellUntold(CurrentKey currentKey) {
        if (std::exchange(stateUntold_, false)) Q_EMIT table_.stateChanged();
        if (!std::exchange(untold_, false)) return;
        Q_EMIT table_.dataSetChanged();
        Q_EMIT table_.recordChanged();
        const std::optional<qint64> current = currentKey();
        if (!details_.empty() && current != keyBeforeScan_) announceToDetails();
    }
    // What was not told is never told (the table closes instead).
    void forgetUntold() { untold_ = stateUntold_ = false; }

    // While the controls are disabled nothing is told; it is noted as untold.
    bool telling() {
        if (disabled_ == 0) return true;
        untold_ = true;
        return false;
    }
    void tellState();
    // Another record is current, or the current one shows other values; the details stay.
    void tellRecord() {
        if (telling() && recordListeners_ > 0) Q_EMIT table_.recordChanged();
    }
    // Another record is current: the details follow it.
    void announceRecord() {
        if (!telling()) return;
        if (recordListeners_ > 0) Q_EMIT table_.recordChanged();
        if (!details_.empty()) announceToDetails();
    }
    void announceDataSet() {
        if (!telling()) return;
        Q_EMIT table_.dataSetChanged();
        announceRecord();
    }
    // The visible set was read anew around the record that was current: the details follow
    // only when another record became current.
    template <class CurrentKey>
    void announceKept(std::optional<qint64> before, CurrentKey currentKey) {
        if (!telling()) return;
        Q_EMIT table_.dataSetChanged();
        Q_EMIT table_.recordChanged();
        if (!details_.empty() && currentKey() != before) announceToDetails();
    }
    void announceClosed();
    void tellField(const QString& field) { Q_EMIT table_.fieldChanged(field); }
    void focusField(const QString& field) { Q_EMIT table_.focusField(field); }

    // The bound controls hand their pending input to the record; an error a writer throws
    // stops the save.
    void addRecordWriter(const QObject* owner, std::function<void()> write);
    void removeRecordWriters(const QObject* owner);
    void writeControls();

    // The tables linked to this one as details.
    const std::vector<Table*>& details() const { return details_; }
    void addDetail(Table* detail) { details_.push_back(detail); }
    void removeDetail(Table* detail) { std::erase(details_, detail); }

  private:
    void announceToDetails();

    Table& table_;
    int disabled_ = 0;
    bool untold_ = false;
    bool stateUntold_ = false;
    std::optional<qint64> keyBeforeScan_;
    int recordListeners_ = 0;  // connections to recordChanged
    std::vector<Table*> details_;
    std::vector<std::pair<const QObject*, std::function<void()>>> writers_;
};

}  // namespace store
