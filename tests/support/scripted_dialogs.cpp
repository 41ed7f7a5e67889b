#include "scripted_dialogs.h"

#include <QTest>

#include "platform/application.h"

namespace testsupport {
namespace {

// Normally records the failure and returns, so callers must go on with a usable value.
void fail(const QString& why) { QTest::qFail(why.toUtf8().constData(), __FILE__, __LINE__); }

}  // namespace

class ScriptedDialogs::Stand : public platform::Dialogs {
  public:
    explicit Stand(ScriptedDialogs& script) : script_(script) {}

    void message(const QString& text) override { record(Kind::Message, text); }
    void error(const QString& text) override { record(Kind::Error, text); }
    bool confirm(const QString& text) override {
        record(Kind::Confirm, text);
        // Without a scripted answer the box counts as declined.
        return script_.answer(script_.confirms_, Kind::Confirm, text).value_or(false);
    }
    std::optional<bool> yesNoCancel(const QString& text) override {
        record(Kind::Question, text);
        // The outer optional tells whether an answer was scripted, the inner one whether it was
        // Cancel; a missing answer also ends as Cancel.
        return script_.answer(script_.answers_, Kind::Question, text).value_or(std::nullopt);
    }
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& value) override {
        // Not logged through record(), because this box has a caption of its own and a starting
        // value.
        script_.boxes_.push_back({Kind::Input, title, prompt, value});
        return script_.answer(script_.inputs_, Kind::Input, prompt);
    }
    std::optional<QString> password(const QString& prompt) override {
        record(Kind::Password, prompt);
        return script_.answer(script_.passwords_, Kind::Password, prompt);
    }
    std::optional<QString> openFile(const QString& filter) override {
        record(Kind::OpenFile, filter);
        return script_.answer(script_.files_, Kind::OpenFile, filter);
    }
    std::optional<QString> openPicture() override {
        record(Kind::OpenPicture, QString());
        return script_.answer(script_.pictures_, Kind::OpenPicture, QString());
    }
    std::optional<QString> saveFile(const QString& filter, const QString& suggested) override {
        script_.boxes_.push_back({Kind::SaveFile, platform::applicationTitle(), filter, suggested});
        return script_.answer(script_.saves_, Kind::SaveFile, filter);
    }

  private:
    void record(Kind kind, const QString& text) {
        script_.boxes_.push_back({kind, platform::applicationTitle(), text});
    }
    ScriptedDialogs& script_;
};

ScriptedDialogs::ScriptedDialogs()
    : previous_(platform::Dialogs::install(std::make_unique<Stand>(*this))) {}

ScriptedDialogs::~ScriptedDialogs() {
    platform::Dialogs::install(std::move(previous_));
    if (!confirms_.empty() || !answers_.empty() || !inputs_.empty() || !passwords_.empty() ||
        !files_.empty() || !pictures_.empty() || !saves_.empty())
        fail(QStringLiteral("a scripted answer was never asked for"));
    for (const Box& box : boxes_) fail(QStringLiteral("box not checked by the test: ") + box.text);
}

template <class T>
std::optional<T> ScriptedDialogs::answer(std::deque<std::optional<T>>& queue, Kind,
                                         const QString& what) {
    if (queue.empty()) {
        fail(QStringLiteral("a box nobody scripted asked for an answer: ") + what);
        return std::nullopt;
    }
    const std::optional<T> next = std::move(queue.front());
    queue.pop_front();
    return next;
}

void ScriptedDialogs::willConfirm(bool ok) { confirms_.push_back(ok); }
// A Cancel is queued as a filled outer optional with an empty inner one, which keeps it apart from
// a missing answer.
void ScriptedDialogs::willAnswer(std::optional<bool> yes) { answers_.push_back(yes); }
void ScriptedDialogs::willInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }

void ScriptedDialogs::willTypePassword(std::optional<QString> password) {
    passwords_.push_back(std::move(password));
}
void ScriptedDialogs::willOpenFile(std::optional<QString> path) {
    files_.push_back(std::move(path));
}
void ScriptedDialogs::willOpenPicture(std::optional<QString> path) {
    pictures_.push_back(std::move(path));
}
void ScriptedDialogs::willSaveFile(std::optional<QString> path) {
    saves_.push_back(std::move(path));
}

// Leaves the log empty, so the destructor reports only boxes that came after the last take.
std::vector<ScriptedDialogs::Box> ScriptedDialogs::takeBoxes() { return std::exchange(boxes_, {}); }

QStringList ScriptedDialogs::takeTexts() {
    QStringList texts;
    for (const Box& box : takeBoxes()) texts << box.text;
    return texts;
}

ScriptedDialogs::Box messageBox(const QString& text) {
    return {ScriptedDialogs::Kind::Message, platform::applicationTitle(), text};
}

ScriptedDialogs::Box errorBox(const QString& text) {
    return {ScriptedDialogs::Kind::Error, platform::applicationTitle(), text};
}

}  // namespace testsupport
