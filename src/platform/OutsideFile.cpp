#include "platform/OutsideFile.h"

#include "platform/NativePath.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::OutsideFile {

qint64 sizeCap(Kind kind)
{
    constexpr qint64 megabyte = 1024 * 1024;
    switch (kind) {
    case Kind::propertyList: return 16 * megabyte;
    case Kind::layout:
    case Kind::icon:
    case Kind::database: break;
    }
    return 64 * megabyte;
}

namespace {

std::optional<QByteArray> readUpTo(const QByteArray& nativePath, qint64 cap)
{
    if (nativePath.isEmpty() || nativePath.contains('\0') || cap < 0)
        return std::nullopt;
    // Without blocking: opening a FIFO that has no writer would otherwise wait for one forever.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > cap)
        return std::nullopt;
    // The file may grow while it is read: never more than the cap, and one byte more tells it went past.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<qint64>(qint64(info.st_size), cap) + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > cap)
                return std::nullopt;
            bytes.resize(qsizetype(std::min<qint64>(cap + 1, qint64(bytes.size()) * 2)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > cap)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

} // namespace

std::optional<QByteArray> read(const QString& path, Kind kind) { return readUpTo(NativePath::encode(path), sizeCap(kind)); }

void removeLinkToNonRegularFile(const QString& path)
{
    const QFileInfo existing(path);
    if (existing.isSymLink() && !existing.isFile())
        QFile::remove(path);
}

namespace {

// The file that a replacement of `path` writes: the one a link there leads to, as links are written through.
QFileInfo replacedFile(const QString& path)
{
    const QFileInfo info(path);
    return QFileInfo(info.isSymLink() && info.isFile() ? info.canonicalFilePath() : info.absoluteFilePath());
}

// A replacement's temporary file is named by this, then six of the alphabet's letters or digits: hidden, and
// carrying the program's name, it is no name a user would give a file, so a file of that name is one the program
// left.
QString temporaryNamePrefix(const QFileInfo& file)
{
    return QLatin1Char('.') + file.fileName() + QStringLiteral(".quillspan-partial-");
}
constexpr int kTemporaryNameLetters = 6;
constexpr QLatin1String kTemporaryNameAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// Writes `bytes` to a new temporary file of `file`'s replacements (see temporaryNamePrefix), with the permissions of
// the file at `permissionsOf` when there is one, and flushes it to the disk. Returns its path, or the system's error
// number when it could not be written whole (no temporary file then stays).
std::variant<QByteArray, int> writeTemporary(const QFileInfo& file, const QByteArray& bytes,
                                             const QByteArray& permissionsOf)
{
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        QString name = temporaryNamePrefix(file);
        for (int i = 0; i < kTemporaryNameLetters; ++i)
            name += kTemporaryNameAlphabet.at(QRandomGenerator::global()->bounded(int(kTemporaryNameAlphabet.size())));
        temporary = NativePath::encode(file.absolutePath() + QLatin1Char('/') + name);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return errno;
    }
    int error = 0;
    const auto fail = [&error](int reason = errno) {
        if (error == 0)
            error = reason;
    };
    struct stat old {};
    if (::stat(permissionsOf.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        fail();
    for (qsizetype written = 0; error == 0 && written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        else
            written += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        fail();
    if (::close(fd) != 0)
        fail();
    if (error == 0)
        return temporary;
    ::unlink(temporary.constData());
    return error;
}

// Flushes the names in the folder of `path` to the disk, so that a name given there lasts through a power cut.
void syncFolderOf(const QString& path)
{
    const int fd = ::open(NativePath::encode(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the file at `from` the first of the names `name`, `name`-1, `name`-2, ... (in `from`'s folder) that nothing
// has, without ever taking the place of anything there. Returns 0 or the system's error number.
int renameToFreeName(const QByteArray& from, const QString& name)
{
    for (int n = 0;; ++n) {
        const QByteArray to = NativePath::encode(n == 0 ? name : name + QStringLiteral("-%1").arg(n));
        int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // A file system that cannot refuse to replace: a second name, which link() never takes from anything, and
        // the first goes. (A folder cannot be linked: it stays where it is.)
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(from.constData(), to.constData());
            if (result == 0)
                ::unlink(from.constData());
        }
        if (result == 0)
            return 0;
        if (errno != EEXIST || n == std::numeric_limits<int>::max())
            return errno;
    }
}

} // namespace

std::optional<QString> replaceWhole(const QString& path, const QByteArray& bytes)
{
    removeLinkToNonRegularFile(path);
    const QFileInfo file = replacedFile(path);
    const QByteArray filePath = NativePath::encode(file.absoluteFilePath());
    // The new file keeps the old one's permissions.
    const auto written = writeTemporary(file, bytes, filePath);
    if (const int* error = std::get_if<int>(&written))
        return systemErrorText(*error);
    // A failure leaves the old file as it was.
    const QByteArray& temporary = std::get<QByteArray>(written);
    if (::rename(temporary.constData(), filePath.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemErrorText(error);
    }
    return std::nullopt;
}

std::optional<QString> copyAside(const QString& path, const QByteArray& bytes, const QString& name)
{
    const QFileInfo file(path);
    const auto written = writeTemporary(file, bytes, NativePath::encode(file.absoluteFilePath()));
    if (const int* error = std::get_if<int>(&written))
        return systemErrorText(*error);
    const QByteArray& temporary = std::get<QByteArray>(written);
    // What the file system gives back is checked, not taken on trust.
    int error = readUpTo(temporary, bytes.size()) == bytes ? 0 : EIO;
    if (error == 0)
        error = renameToFreeName(temporary, file.absolutePath() + QLatin1Char('/') + name);
    if (error != 0) {
        ::unlink(temporary.constData());
        return systemErrorText(error);
    }
    syncFolderOf(path);
    return std::nullopt;
}

std::optional<QString> moveAside(const QString& path, const QString& name)
{
    const QFileInfo file(path);
    if (const int error = renameToFreeName(NativePath::encode(file.absoluteFilePath()),
                                           file.absolutePath() + QLatin1Char('/') + name))
        return systemErrorText(error);
    syncFolderOf(path);
    return std::nullopt;
}

void removeInterruptedReplacements(const QString& path)
{
    const QFileInfo file = replacedFile(path);
    const QString prefix = temporaryNamePrefix(file);
    const auto isLetterOrDigit = [](QChar c) { return kTemporaryNameAlphabet.contains(c); };
    QDir folder = file.absoluteDir();
    // Only regular files: a replacement writes nothing else.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QStringView letters = QStringView(name).mid(prefix.size());
        if (name.startsWith(prefix) && letters.size() == kTemporaryNameLetters
            && std::all_of(letters.begin(), letters.end(), isLetterOrDigit))
            folder.remove(name);
    }
}

} // namespace quill::OutsideFile
