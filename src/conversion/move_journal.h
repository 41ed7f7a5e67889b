#pragma once

#include <QString>
#include <vector>

// Moves of files and folders made inside a test folder, undone in reverse order unless they
// are kept, so that a step that fails leaves the folder as it was.
namespace store::conversion {

class MoveJournal {
  public:
    MoveJournal() = default;
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;
    ~MoveJournal();

    // Makes the folder unless it is there; throws EInOutError when it cannot be made.
    void ensureFolder(const QString& path);
    // Never replaces a file; throws EInOutError when the file cannot be moved.
    void move(const QString& from, const QString& to);
    // The moves stay as they are.
    void keep() { steps_.clear(); }

  private:
    struct Step {
        QString from;  // empty for a folder that was made
        QString to;
    };
    std::vector<Step> steps_;
};

}  // namespace store::conversion
