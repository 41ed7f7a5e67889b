#include "selection/old_test_prompt.h"

#include "conversion/conversion.h"
#include "platform/dialogs.h"
#include "store/layout.h"

namespace selection {

bool convertIfOld(const QString& testName) {
    const QString folder = store::testFolder(testName);
    if (!store::conversion::isOldTestFolder(folder)) return true;
    const QString question =
        QStringLiteral(
            "Тест «%1» записан в старом формате. Преобразовать его? Исходные файлы "
            "будут сохранены в папке «%1/%2».")
            .arg(testName, store::conversion::kOldFilesFolder);
    if (!platform::Dialogs::current().confirm(question)) return false;
    store::conversion::convertTestFolder(folder);
    return true;
}

}  // namespace selection
