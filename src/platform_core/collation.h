#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace platform {

// Names in the order of the Russian alphabet, as a Russian reader expects it: letter case
// aside, Ё beside Е. Names that differ only in case compare equal, so that whatever order
// comes next decides between them. Negative, zero or positive, like strcmp.
int compareNames(QStringView a, QStringView b);
// The same for names in UTF-8, as the table engine keeps them.
int compareNames(QByteArrayView a, QByteArrayView b);

// The collator's first-level weight of a character that names are mostly made of (the blank,
// digits, Cyrillic and Latin letters, in that order; Ё as Е, letter case aside), or -1 for any
// other character, whose weight only the collator knows. Two names whose characters have such
// weights up to the first place where the weights differ go by the weights there, whatever
// follows; a name comes before every longer one that begins with it and goes on with such a
// character.
int nameLetterWeight(char32_t c);

}  // namespace platform
