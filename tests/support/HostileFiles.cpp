#include "HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace quill::test {

void placeHostileFile(const QString& path, HostileFile kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    bool made = false;
    switch (kind) {
    case HostileFile::fifo: made = ::mkfifo(native.constData(), 0600) == 0; break;
    case HostileFile::devZeroLink: made = QFile::link(QStringLiteral("/dev/zero"), path); break;
    case HostileFile::devRandomLink: made = QFile::link(QStringLiteral("/dev/urandom"), path); break;
    case HostileFile::hugeSparse: {
        QFile file(path);
        made = file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 30);
        break;
    }
    case HostileFile::directory: made = QDir().mkpath(path); break;
    }
    if (!made)
        QTest::qFail(qPrintable(QStringLiteral("could not make the hostile file ") + path), __FILE__, __LINE__);
}

QList<std::pair<const char*, HostileFile>> hostileFiles()
{
    return {{"fifo", HostileFile::fifo},
            {"link to /dev/zero", HostileFile::devZeroLink},
            {"link to /dev/urandom", HostileFile::devRandomLink},
            {"huge sparse file", HostileFile::hugeSparse},
            {"directory", HostileFile::directory}};
}

void addHostileFileRows()
{
    QTest::addColumn<HostileFile>("hostile");
    for (const auto& [name, kind] : hostileFiles())
        QTest::newRow(name) << kind;
}

} // namespace quill::test
