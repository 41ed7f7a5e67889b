/*
 * Checks how platform::SharedLibrary loads a library from its base name and version number and
 * fills typed function pointers from it. One test takes a real function out of zlib and calls it;
 * the other two provoke a platform::Error, one from the constructor and one from resolve, and
 * compare its Russian text.
 */
#include <QTest>

#include "platform_core/shared_library.h"
#include "test_main.h"

// A feature's library that cannot be had is told in Russian, with its file and the reason,
// when the feature is first used, and not at start.
class SharedLibraryTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void resolvesAFunctionOfALoadedLibrary() {
        platform::SharedLibrary library(QStringLiteral("z"), 1, QStringLiteral("сжатия"));
        const char* (*version)() = nullptr;
        // resolve fills the pointer it is given, so the declared type has to match the C function;
        // zlibVersion returns text that begins with the major version.
        library.resolve(version, "zlibVersion");
        QVERIFY(version && version()[0] == '1');
    }
    void namesTheLibraryAndWhatItIsFor() {
        try {
            platform::SharedLibrary library(QStringLiteral("nosuchlibrary"), 7,
                                            QStringLiteral("проверки"));
            QFAIL("a missing library was loaded");
        } catch (const platform::Error& error) {
            const QString message = error.text();
            // The comparison stops at the colon, so the reason that follows it may vary.
            QVERIFY2(
                message.startsWith(QStringLiteral(
                    "Не загружается библиотека «libnosuchlibrary.so.7», нужная для проверки: ")),
                qPrintable(message));
        }
    }
    void namesAMissingFunction() {
        platform::SharedLibrary library(QStringLiteral("z"), 1, QStringLiteral("сжатия"));
        void (*missing)() = nullptr;
        try {
            library.resolve(missing, "noSuchFunction");
            QFAIL("a missing function was found");
        } catch (const platform::Error& error) {
            QCOMPARE(error.text(), QStringLiteral("Не загружается библиотека «libz.so.1», нужная "
                                                  "для сжатия: в ней нет функции noSuchFunction"));
        }
    }
};

EKZ_TEST_MAIN(SharedLibraryTest)

#include "test_shared_library.moc"
