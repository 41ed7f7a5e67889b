#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// Test folders in the old format, whose four tables are Paradox tables, become test folders
// of this program. Nothing is deleted: the old files move into the sub-folder "Paradox", and a
// conversion that fails at any step, or is killed, leaves the folder as it was or finished.
namespace store::conversion {

inline const QString kOldFilesFolder = QStringLiteral("Paradox");

enum class FolderFormat {
    None,     // no question table: not a test folder
    Current,  // of this program
    Old,      // Paradox tables, to be converted
    Unknown,  // a question table of neither kind: damaged, or not a file at all
};

FolderFormat folderFormat(const QString& folder);
// Why the question table of a folder of unknown format cannot be read.
QString unknownFormatText(const QString& folder);

bool isOldTestFolder(const QString& folder);
// Whether the folder is one that holds the files of a test rather than a test: the "Paradox"
// folder of a converted test, or the work folder of a conversion.
bool isConversionFolder(const QString& folder);

// Finishes or undoes a conversion of the folder that was interrupted, and removes what a
// failed one left behind; the folder is then of one format. True when an interrupted
// conversion was finished. Throws platform::Error when it can be neither finished nor undone.
bool recoverConversion(const QString& folder);

// Reads the four tables completely, writes them as new tables into a temporary folder inside
// the test folder, checks them, then moves the old files into "Paradox" and the new tables in.
// Throws platform::Error with the folder unchanged. Returns what was read otherwise than the
// old tables say (values left empty, texts in another code page than their header names).
QStringList convertTestFolder(const QString& folder);

// The command: converts each named test folder, or each test folder inside a named folder,
// with one line for each. Returns 0 when every folder is now of this program, 1 when one
// failed, 2 when no folder was named.
int convertFolders(const QStringList& folders, QTextStream& out, QTextStream& err);

}  // namespace store::conversion
