/*
 * Orders names by the rules of the Russian locale, ignoring case, with a single collator built at
 * the first call and reused afterwards.
 */
#include "platform/core/collation.h"

#include <QCollator>
#include <QLocale>

namespace platform {
namespace {

QCollator makeNameCollator() {
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare one by one, so "10" sorts before "9".
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    return collator;
}

}  // namespace

int compareNames(QStringView a, QStringView b) {
    static const QCollator collator = makeNameCollator();
    return collator.compare(a, b);
}

}  // namespace platform
