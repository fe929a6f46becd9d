/*
 * Gives fuzz targets one private temporary folder per process and a writer that makes parent
 * folders; any failure aborts, so a target never runs on a file without its input.
 */
#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace quill::fuzz {

QString scratchFolder()
{
    // Function-local static: made on the first call, reused by every later call, and deleted with
    // its contents at exit.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillspan-fuzz-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    return folder.path();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace quill::fuzz
