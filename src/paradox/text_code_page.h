#pragma once

#include <QByteArrayView>
#include <optional>
#include <vector>

#include "platform_core/codepages.h"

// Which code page the texts of an old table are written in. Headers often name another one
// than the texts use (the language driver of the machine that made the table), so the header's
// page is checked against the text itself.
namespace store::paradox {

// The code page a header's number names, when it is one the reader knows.
std::optional<platform::CodePage> codePageNumbered(int number);
int numberOf(platform::CodePage page);

// The code page in which the texts read best: Russian words in whole letters of their alphabet
// rather than frames, symbols and letters of other languages, Western letters beside Latin ones.
// The preferred page wins a tie; nothing when no text has a byte beyond ASCII, which every
// page reads alike.
std::optional<platform::CodePage> codePageOfTexts(const std::vector<QByteArrayView>& texts,
                                                  std::optional<platform::CodePage> preferred);

}  // namespace store::paradox
