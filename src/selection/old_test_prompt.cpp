/*
 * Settles conversions that were cut short and turns old-format tests into the current format,
 * asking the user first; both functions rely on recoverConversion for the first part.
 */
#include "selection/old_test_prompt.h"

#include "conversion/conversion.h"
#include "os/os.h"
#include "platform/dialogs.h"
#include "platform_core/error.h"
#include "store/layout.h"

namespace selection {

void recoverInterruptedConversions() {
    QStringList failures;
    for (const os::Entry& entry : os::listFolder(store::dataRoot())) {
        // Exact equality: a folder carrying any further attribute is skipped too.
        if (entry.attributes != os::Directory) continue;
        try {
            store::conversion::recoverConversion(store::testFolder(entry.name));
        } catch (const platform::Error& error) {
            // Caught per folder, so one failure doesn't keep the remaining folders from being
            // recovered.
            failures << error.text();
        }
    }
    if (!failures.isEmpty()) platform::Dialogs::current().error(failures.join(u'\n'));
}

bool convertIfOld(const QString& testName) {
    const QString folder = store::testFolder(testName);
    // Must precede the format check, which would otherwise judge a half-converted folder; errors
    // here reach the caller.
    store::conversion::recoverConversion(folder);
    if (!store::conversion::isOldTestFolder(folder)) return true;
    const QString question =
        QStringLiteral(
            "Тест «%1» записан в старом формате. Преобразовать его? Исходные файлы "
            "будут сохранены в папке «%1/%2».")
            .arg(testName, store::conversion::kOldFilesFolder);
    if (!platform::Dialogs::current().confirm(question)) return false;
    const QStringList notes = store::conversion::convertTestFolder(folder);
    // Notes don't mean failure: the test still opens.
    if (!notes.isEmpty())
        platform::Dialogs::current().message(
            QStringLiteral("Тест «%1» преобразован. Замечания:\n%2")
                .arg(testName, notes.join(u'\n')));
    return true;
}

}  // namespace selection
