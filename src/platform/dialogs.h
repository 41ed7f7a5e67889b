#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace platform {

// Every modal box the program shows, behind one interface so that tests can script the
// answers and read each text. All boxes carry the application title as caption, except the
// input box, whose caption is its own title.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void message(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    // OK and Cancel; true for OK.
    virtual bool confirm(const QString& text) = 0;
    // "Да", "Нет" and "Отмена": true, false, or nothing for Cancel, Escape or the close box.
    // Stand-ins that ask nobody answer as if cancelled.
    virtual std::optional<bool> yesNoCancel(const QString& text);
    // The text confirmed with OK, or nothing for Cancel, Escape or the close box.
    virtual std::optional<QString> input(const QString& title, const QString& prompt,
                                         const QString& value) = 0;
    // A password typed with hidden input, or nothing for Cancel; boxes that cannot hide the
    // input give nothing.
    virtual std::optional<QString> password(const QString& prompt);
    // A file picked in an open-file dialog with the given filter ("Title|*.a|Title|*.b").
    virtual std::optional<QString> openFile(const QString& filter) = 0;
    // A file picked in the open-picture dialog, which offers every picture kind the picture
    // loader reads.
    virtual std::optional<QString> openPicture() = 0;
    // A file named in a save-file dialog with the given filter, starting at the suggested name.
    // A name typed without an extension gets the first one of the filter chosen. Stand-ins that
    // never save anything answer as if cancelled.
    virtual std::optional<QString> saveFile(const QString& filter, const QString& suggested);

    static Dialogs& current();
    // Replaces the dialogs in use and hands back the previous ones.
    static std::unique_ptr<Dialogs> install(std::unique_ptr<Dialogs> dialogs);
};

// The real boxes, made of Qt's standard dialogs.
class QtDialogs : public Dialogs {
  public:
    void message(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text) override;
    std::optional<bool> yesNoCancel(const QString& text) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& value) override;
    std::optional<QString> password(const QString& prompt) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> openPicture() override;
    std::optional<QString> saveFile(const QString& filter, const QString& suggested) override;
};

// "Title|*.a;*.b|Title|*.c" into Qt's "Title (*.a *.b);;Title (*.c)".
QString toQtFilter(const QString& filter);
// A file name typed without an extension gets the first one of the chosen Qt filter entry
// ("Title (*.a *.b)"); a name with an extension keeps it.
QString withFilterExtension(const QString& path, const QString& qtFilterEntry);

}  // namespace platform
