#pragma once

#include <QApplication>
#include <QTest>

namespace testsupport {

// Prepares the process for a test executable: the offscreen platform, a private runtime folder
// and home, and, when started as root, the rights of an ordinary user, so that read-only files
// and folders behave for the tests as they do for the program's users.
void prepareProcess();

}  // namespace testsupport

// The main function of a test executable.
#define EKZ_TEST_MAIN(TestClass)                                    \
    int main(int argc, char** argv) {                               \
        testsupport::prepareProcess();                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication application(argc, argv);                       \
        TestClass test;                                             \
        return QTest::qExec(&test, argc, argv);                     \
    }
