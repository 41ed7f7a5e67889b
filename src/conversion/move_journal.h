#pragma once

#include <QString>
#include <vector>

// The moves that put a converted test in place of the old one. They are written into the test
// folder before the first of them is made, so that a conversion killed halfway is finished at
// the next opening of the folder, or undone where it can no longer be finished: the folder is
// never left with half of the old tables and half of the new.
namespace store::conversion {

inline const QString kJournalFile = QStringLiteral(".conversion.journal");
// The temporary folders in which the new tables are made: ".conversion-" and six characters.
inline const QString kWorkFolderPrefix = QStringLiteral(".conversion-");

// Names relative to the test folder. A move without `from` makes the folder `to`.
struct Move {
    QString from;
    QString to;
};

class MoveJournal {
  public:
    // Writes the journal of the moves into the test folder, beside the work folder that holds
    // the new tables; throws EInOutError when it cannot be written.
    MoveJournal(const QString& folder, const QString& workFolder, std::vector<Move> moves);
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // Makes the moves in order, then removes the work folder and the journal. A move that
    // fails undoes those before it and throws EInOutError, with the folder as it was.
    void run();

  private:
    QString folder_;
    QString workFolder_;
    std::vector<Move> moves_;
};

enum class Recovery { NothingBegun, Finished, Undone };

// Finishes the moves that a journal in the folder names, or undoes those made when one of
// them cannot be made any more; then removes the journal and the work folder. Work folders of
// a conversion killed before its moves are removed too. Throws EInOutError, leaving the journal,
// when the moves can be neither finished nor undone.
Recovery recoverMoves(const QString& folder);

}  // namespace store::conversion
