/*
 * Makes a fresh temporary folder for each test program and points HOME, the XDG folders, the
 * runtime folder and QUILLSPAN_SYSTEM_ROOT at subfolders of it that only the owner may open. The
 * destructor removes the folder unless QUILLSPAN_KEEP_TEST_FILES is set. isolatedDirectory() and
 * systemRoot() read the same path.
 */
#include "TestMain.h"

#include <QDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::test {

namespace {
QString g_directory;
}

IsolatedEnvironment::IsolatedEnvironment()
{
    QByteArray pattern = QDir::tempPath().toUtf8() + "/quillspan-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer then holds the new folder's
    // path; without that folder there is nowhere isolated to run, so the program stops at once.
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_directory = QString::fromUtf8(pattern);
    const auto make = [](const QString& sub) {
        const QString path = g_directory + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        return path.toUtf8();
    };
    setenv("HOME", make(QStringLiteral("home")).constData(), 1);
    setenv("XDG_CONFIG_HOME", make(QStringLiteral("home/.config")).constData(), 1);
    setenv("XDG_DATA_HOME", make(QStringLiteral("home/.local/share")).constData(), 1);
    setenv("XDG_CACHE_HOME", make(QStringLiteral("home/.cache")).constData(), 1);
    setenv("XDG_RUNTIME_DIR", make(QStringLiteral("runtime")).constData(), 1);
    setenv("QUILLSPAN_SYSTEM_ROOT", make(QStringLiteral("root")).constData(), 1);
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    if (!g_directory.isEmpty() && qEnvironmentVariableIsEmpty("QUILLSPAN_KEEP_TEST_FILES"))
        QDir(g_directory).removeRecursively();
}

QString isolatedDirectory() { return g_directory; }
QString systemRoot() { return g_directory + QStringLiteral("/root"); }

} // namespace quill::test
