#pragma once

#include <QString>

#include "os/os.h"

class QTextDocument;

// The data root and the layout of a test folder. The data root is the current directory, read
// afresh for every path, so whatever moves the current directory moves every later path.
namespace store {

inline const QString kQuestionTable = QStringLiteral("Question.db");
inline const QString kAnswerTable = QStringLiteral("Answer.db");
inline const QString kGradeTable = QStringLiteral("Verify.db");
inline const QString kResultTable = QStringLiteral("user.db");
inline const QString kDescriptionFile = QStringLiteral("c.rtf");
inline const QString kTheoryIndex = QStringLiteral("index.html");
inline const QString kHelpFolder = QStringLiteral("HtmlHelp");
inline const QString kMenuPicture = QStringLiteral("menu.jpg");

QString dataRoot();
// Data root + test folder name: the location of a test's tables.
QString testFolder(const QString& testName);
// A file of a test folder, relative to the data root.
QString relativeToRoot(const QString& testName, const QString& file);
// A file of a test folder, from the data root on.
QString inTestFolder(const QString& testName, const QString& file);
// The test folder with a trailing separator, as it is handed to the shell.
QString testFolderForShell(const QString& testName);
// A page of the help folder, from the data root on.
QString helpPage(const QString& page);

// A description file (a test's c.rtf, the data root's, or one the user names) into the
// document, its name matched without regard to case: rich text, or plain text when it is none.
void loadDescription(QTextDocument& document, const QString& path);

// A data root entry is listed as a test when its attribute word is the directory flag, alone or
// with the read-only flag, and it holds Question.db.
bool isListedTest(const os::Entry& entry);
// A test is usable, and counts as existing, when its folder holds Answer.db.
bool isUsableTest(const QString& testName);

}  // namespace store
