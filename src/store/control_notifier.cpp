/*
 * Emits the table's state and closing signals or, while disabled_ is above zero, notes them as
 * untold for tellUntold to send later; pending input is collected even then.
 */
#include "store/control_notifier.h"

#include "store/table_impl.h"

namespace store {

void ControlNotifier::tellState() {
    if (disabled_ > 0) {
        stateUntold_ = true;
        return;
    }
    Q_EMIT table_.stateChanged();
}

void ControlNotifier::announceClosed() {
    if (!telling()) return;
    Q_EMIT table_.dataSetChanged();
    Q_EMIT table_.recordChanged();
}

void ControlNotifier::addRecordWriter(const QObject* owner, std::function<void()> write) {
    writers_.emplace_back(owner, std::move(write));
}

void ControlNotifier::removeRecordWriters(const QObject* owner) {
    std::erase_if(writers_, [owner](const auto& writer) { return writer.first == owner; });
}

void ControlNotifier::writeControls() {
    Q_EMIT table_.updateRecord();
    // Loops over a copy, because a writer that adds or removes writers would invalidate iterators
    // into writers_.
    const auto current = writers_;
    for (const auto& writer : current) writer.second();
}

void ControlNotifier::announceToDetails() {
    for (Table* detail : details_) detail->d->masterChanged();
}

}  // namespace store
