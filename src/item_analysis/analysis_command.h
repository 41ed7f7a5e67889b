#pragma once

#include <QStringList>
#include <QTextStream>

namespace analysis {

// --export-analysis FOLDER FILE [--min-ball N]: saves the analysis of the questions of the test
// folder's results, without a window. Returns the program's exit code: 0, 2 for wrong
// arguments, 1 when it failed; says what it did on out and why it failed on err.
QString analysisCommandArguments();
QString analysisCommandDescription();
int exportAnalysisCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

}  // namespace analysis
