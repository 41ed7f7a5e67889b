#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dialogs.h"

namespace testsupport {

// Stands in for every box of the program while it lives: records each box (kind, caption,
// text) and answers from queues the test fills beforehand. The test fails when a box asks for
// an answer that nobody scripted, when a scripted answer is left over, or when a recorded box
// was never taken by the test.
class ScriptedDialogs {
  public:
    enum class Kind {
        Message,
        Error,
        Confirm,
        Question,
        Input,
        Password,
        OpenFile,
        OpenPicture,
        SaveFile
    };
    struct Box {
        Kind kind;
        QString caption;
        QString text;
        QString value = {};  // the text an input box starts with
        bool operator==(const Box&) const = default;
    };

    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void willConfirm(bool ok);
    // true "Да", false "Нет", nullopt "Отмена".
    void willAnswer(std::optional<bool> yes);
    // nullopt answers Cancel (also Escape and the close box).
    void willInput(std::optional<QString> text);
    void willTypePassword(std::optional<QString> password);
    void willOpenFile(std::optional<QString> path);
    void willOpenPicture(std::optional<QString> path);
    // The save-file box records its filter and the suggested name as value.
    void willSaveFile(std::optional<QString> path);

    // The boxes shown since the last take, in order; they count as seen.
    std::vector<Box> takeBoxes();
    // Only the texts of the boxes shown since the last take.
    QStringList takeTexts();

  private:
    class Stand;
    friend class Stand;
    template <class T>
    std::optional<T> answer(std::deque<std::optional<T>>& queue, Kind kind, const QString& what);

    std::vector<Box> boxes_;
    std::deque<std::optional<bool>> confirms_;
    std::deque<std::optional<std::optional<bool>>> answers_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<std::optional<QString>> passwords_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::optional<QString>> pictures_;
    std::deque<std::optional<QString>> saves_;
    std::unique_ptr<platform::Dialogs> previous_;
};

// Shorthands for the boxes tests compare against: caption is the application title.
ScriptedDialogs::Box messageBox(const QString& text);
ScriptedDialogs::Box errorBox(const QString& text);

}  // namespace testsupport
