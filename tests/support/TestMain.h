#pragma once

// Every test program runs in a world of its own: a temporary HOME, XDG folders and system root, made before
// the application object exists and removed afterwards. Use QUILLSPAN_TEST_MAIN in place of QTEST_MAIN.

#include "platform/Dispatch.h"

#include <QApplication>
#include <QString>
#include <QTest>

namespace quill::test {

class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;
};

// The temporary folder of this test program, and the system root inside it ("<dir>/root").
QString isolatedDirectory();
QString systemRoot();

// How many times slower than a plain build this build runs (set by the build: the sanitizers'). A wait in a test
// that stands for real time, such as how long the program waits for an answer, is scaled by it.
constexpr double slowdown = QUILLSPAN_TEST_SLOWDOWN;

} // namespace quill::test

// The run of a test object, for a main() that has made the program's world.
#define QUILLSPAN_RUN_TESTS(TestObject)                                                                           \
    QApplication app(argc, argv);                                                                                 \
    TestObject tc;                                                                                                \
    QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
    const int status = QTest::qExec(&tc, argc, argv);                                                             \
    quill::stopGlobalQueues();                                                                                    \
    return status;

#define QUILLSPAN_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char** argv)                                                                               \
    {                                                                                                             \
        quill::test::IsolatedEnvironment environment;                                                             \
        QUILLSPAN_RUN_TESTS(TestObject)                                                                           \
    }
