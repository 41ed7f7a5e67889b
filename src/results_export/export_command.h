#pragma once

#include <QStringList>
#include <QTextStream>

namespace results {

enum class CommandOutcome { Done, BadArguments, Failed };

// The help line's arguments and text of the export command.
QString exportCommandArguments();
QString exportCommandDescription();

// --export-results FOLDER FILE [--min-ball N] [--order name|time|ball]: saves the results of
// the test folder as the results window would show them with that filter and order, without a
// window. Says what it did on out and why it failed on err.
CommandOutcome exportResultsCommand(const QStringList& arguments, QTextStream& out,
                                    QTextStream& err);

}  // namespace results
