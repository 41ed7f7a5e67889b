/*
 * Makes Tab leave a text edit instead of typing into it. The edit's own tabChangesFocus setting
 * deals with Tab, and an event filter, owned by the edit as its child, takes Ctrl+Tab before the
 * edit sees it.
 */
#include "platform/tab_keys.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform {
namespace {

// Types a tab on Ctrl+Tab into the edit that it watches.
template <class Edit>
class CtrlTabTypesTab : public QObject {
  public:
    explicit CtrlTabTypesTab(Edit* edit) : QObject(edit), edit_(edit) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier) return false;
        if (!edit_->isReadOnly()) edit_->insertPlainText(QStringLiteral("\t"));
        // The key is swallowed for a read-only edit too, where it changes nothing.
        return true;
    }

  private:
    Edit* edit_;
};

// A template, because the two edit classes share no base that has these methods.
template <class Edit>
void makeTabMoveFocus(Edit* edit) {
    edit->setTabChangesFocus(true);
    edit->installEventFilter(new CtrlTabTypesTab<Edit>(edit));
}

}  // namespace

void tabMovesFocus(QTextEdit* edit) { makeTabMoveFocus(edit); }

void tabMovesFocus(QPlainTextEdit* edit) { makeTabMoveFocus(edit); }

}  // namespace platform
