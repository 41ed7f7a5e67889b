#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// Test folders in the old format, whose four tables are Paradox tables, become test folders
// of this program. Nothing is deleted: the old files move into the sub-folder "Paradox", and a
// conversion that fails at any step leaves the folder as it was.
namespace store::conversion {

inline const QString kOldFilesFolder = QStringLiteral("Paradox");

// Whether the question table of the test folder is a Paradox table.
bool isOldTestFolder(const QString& folder);

// Reads the four tables completely, writes them as new tables into a temporary folder inside
// the test folder, checks them, then moves the old files into "Paradox" and the new tables in.
// Throws platform::Error with the folder unchanged.
void convertTestFolder(const QString& folder);

// The command: converts each named test folder, or each test folder inside a named folder,
// with one line for each. Returns 0 when every folder is now of this program, 1 when one
// failed, 2 when no folder was named.
int convertFolders(const QStringList& folders, QTextStream& out, QTextStream& err);

}  // namespace store::conversion
