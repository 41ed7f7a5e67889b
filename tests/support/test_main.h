#pragma once

#include <QApplication>
#include <QTest>

namespace testsupport {

// Prepares the process for a test executable: the offscreen platform, a private runtime folder
// and home, and, when started as root, the rights of an ordinary user, so that read-only files
// and folders behave for the tests as they do for the program's users.
void prepareProcess();

// A file of tests/fixtures, by its path below that folder.
QString fixtureFile(const QString& relativePath);

// Whether file permissions bind the test process: false only when it had to keep root's
// rights, because an ordinary user could not reach the test program or its fixtures.
bool permissionsApply();

}  // namespace testsupport

// For a test whose point is a file or folder that the user may not read or write.
#define EKZ_NEEDS_PERMISSIONS()                                                   \
    do {                                                                          \
        if (!testsupport::permissionsApply())                                     \
            QSKIP("file permissions do not bind this process (it runs as root)"); \
    } while (false)

// The main function of a test executable.
#define EKZ_TEST_MAIN(TestClass)                                    \
    int main(int argc, char** argv) {                               \
        testsupport::prepareProcess();                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication application(argc, argv);                       \
        TestClass test;                                             \
        return QTest::qExec(&test, argc, argv);                     \
    }
