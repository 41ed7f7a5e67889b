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

}  // namespace platform
