/*
 * Builds the paths of test folders and help pages and decides which folders count as tests. Paths
 * are put together afresh on each call and nothing is cached.
 */
#include "store/layout.h"

#include <QDir>

#include "platform_core/rich_text.h"

namespace store {

QString dataRoot() { return os::currentDirectory(); }

QString testFolder(const QString& testName) { return os::join(dataRoot(), testName); }

// Works as a path by itself because the data root is the current directory; isListedTest and
// isUsableTest rely on that.
QString relativeToRoot(const QString& testName, const QString& file) {
    return os::join(testName, file);
}

QString inTestFolder(const QString& testName, const QString& file) {
    return os::join(testFolder(testName), file);
}

QString testFolderForShell(const QString& testName) {
    return testFolder(testName) + QDir::separator();
}

void loadDescription(QTextDocument& document, const QString& path) {
    platform::loadRichText(document, os::resolve(path));
}

QString helpPage(const QString& page) { return os::join(os::join(dataRoot(), kHelpFolder), page); }

bool isListedTest(const os::Entry& entry) {
    // A share that the learners may only read lists its tests all the same.
    return (entry.attributes & ~std::uint32_t(os::ReadOnly)) == os::Directory &&
           os::fileExists(relativeToRoot(entry.name, kQuestionTable));
}

// Independent of isListedTest: a test can be listed and still not be usable.
bool isUsableTest(const QString& testName) {
    return os::fileExists(relativeToRoot(testName, kAnswerTable));
}

}  // namespace store
