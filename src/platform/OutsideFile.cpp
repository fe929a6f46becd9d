#include "platform/OutsideFile.h"

#include "platform/Log.h"
#include "platform/NativePath.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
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

// Closes a descriptor when it goes (which also lets go of a lock taken on it).
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

Identity identityFrom(const struct stat& info)
{
    constexpr qint64 billion = 1000000000;
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * billion + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * billion + info.st_ctim.tv_nsec};
}

ReadOutcome unreadable(int error)
{
    return {std::nullopt, ReadOutcome::Failure::unreadable, systemErrorText(error), {}};
}

ReadOutcome refused(const QString& what)
{
    return {std::nullopt, ReadOutcome::Failure::refused, what, {}};
}

QString tooLarge(qint64 cap)
{
    return QStringLiteral("it is larger than the %1 bytes such a file may have").arg(cap);
}

ReadOutcome readUpTo(const QByteArray& nativePath, qint64 cap)
{
    if (nativePath.isEmpty() || nativePath.contains('\0') || cap < 0)
        return refused(QStringLiteral("its name is no file name"));
    // Without blocking: opening a FIFO that has no writer would otherwise wait for one forever.
    const Descriptor opened(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = opened.fd;
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {std::nullopt, ReadOutcome::Failure::missing, {}, {}};
        return unreadable(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return refused(QStringLiteral("it is not a regular file"));
    if (info.st_size > cap)
        return refused(tooLarge(cap));
    // The file may grow while it is read: never more than the cap, and one byte more tells it went past.
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<qint64>(qint64(info.st_size), cap) + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > cap)
                return refused(tooLarge(cap));
            bytes.resize(qsizetype(std::min<qint64>(cap + 1, qint64(bytes.size()) * 2)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable(errno);
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > cap)
        return refused(tooLarge(cap));
    bytes.truncate(filled);
    return {std::move(bytes), ReadOutcome::Failure::none, {}, identityFrom(info)};
}

} // namespace

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(NativePath::encode(path).constData(), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

ReadOutcome readTelling(const QString& path, Kind kind) { return readUpTo(NativePath::encode(path), sizeCap(kind)); }

std::optional<QByteArray> read(const QString& path, Kind kind) { return readTelling(path, kind).bytes; }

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
// left. Its writer holds a lock on it from just after making it until it has renamed it over the file, so a file
// of that name that nobody holds a lock on has no living writer.
QString temporaryNamePrefix(const QFileInfo& file)
{
    return QLatin1Char('.') + file.fileName() + QStringLiteral(".quillspan-locked-");
}
// The temporary names of earlier versions, whose writers took no lock.
QString unlockedTemporaryNamePrefix(const QFileInfo& file)
{
    return QLatin1Char('.') + file.fileName() + QStringLiteral(".quillspan-partial-");
}
constexpr int kTemporaryNameLetters = 6;
constexpr QLatin1String kTemporaryNameAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

bool isTemporaryName(const QString& name, const QString& prefix)
{
    const QStringView letters = QStringView(name).mid(prefix.size());
    return name.startsWith(prefix) && letters.size() == kTemporaryNameLetters
        && std::all_of(letters.begin(), letters.end(), [](QChar c) { return kTemporaryNameAlphabet.contains(c); });
}

// Takes the lock of a temporary file; `wait`: until it is free. False when another holds it (without waiting), or
// when the file system keeps no locks.
bool lock(int fd, bool wait)
{
    int result;
    while ((result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// Makes the locked temporary file of a replacement beside `file`, named in `temporary`: its descriptor, or -1 with
// errno set.
int makeLockedTemporaryFile(const QFileInfo& file, QByteArray& temporary)
{
    for (int attempt = 0;; ++attempt) {
        QString name = temporaryNamePrefix(file);
        for (int i = 0; i < kTemporaryNameLetters; ++i)
            name += kTemporaryNameAlphabet.at(QRandomGenerator::global()->bounded(int(kTemporaryNameAlphabet.size())));
        temporary = NativePath::encode(file.absolutePath() + QLatin1Char('/') + name);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return -1;
        if (fd < 0)
            continue;
        // Another start's clean-up may have found the file in the moment before it was locked, taken the lock and
        // removed it: a file that lost its name is given up for a new one. (On a file system that keeps no locks
        // nobody can take one, and the clean-up leaves the file alone.)
        struct stat made {};
        lock(fd, true);
        if (::fstat(fd, &made) == 0 && made.st_nlink > 0)
            return fd;
        ::close(fd);
    }
}

// Makes a name just given in `folder` survive a power cut: the folder is written out too. A file system that cannot
// sync a folder says EINVAL; there is nothing more to do there. The file has its name either way, so a folder that
// cannot be flushed (one the user may write in and enter but not list, an I/O error) fails no save: it is said in
// the log, once per folder and run.
void syncFolder(const QByteArray& folder)
{
    const Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    int error = 0;
    if (directory.fd < 0)
        error = errno;
    else if (::fsync(directory.fd) != 0 && errno != EINVAL)
        error = errno;
    if (error == 0)
        return;
    static std::mutex toldMutex;
    static QSet<QByteArray> told;
    {
        const std::lock_guard lock(toldMutex);
        if (told.contains(folder))
            return;
        told.insert(folder);
    }
    debugLine(QStringLiteral("⚠️ Could not flush the folder \"%1\" to the disk: %2. The files saved in it are in "
                             "place, but a power cut may still undo their latest saves.")
                  .arg(NativePath::decode(folder), systemErrorText(error)));
}

// Writes `bytes` to a new locked temporary file of `file`'s replacements (its path in `temporary`), with the
// permissions of the file at `permissionsOf` when there is one, and flushes it to the disk. Returns its descriptor,
// which holds the lock until it is closed, so no clean-up removes the file before it has its name; or -1 with the
// system's error number in `error` when it could not be written whole (no temporary file then stays).
int writeTemporary(const QFileInfo& file, const QByteArray& bytes, const QByteArray& permissionsOf,
                   QByteArray& temporary, int& error)
{
    const int fd = makeLockedTemporaryFile(file, temporary);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = 0;
    const auto fail = [&error](int reason = errno) {
        if (error == 0)
            error = reason;
    };
    struct stat old {};
    if (::stat(permissionsOf.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        fail();
    for (qsizetype done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        else
            done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        fail();
    if (error == 0)
        return fd;
    ::unlink(temporary.constData());
    ::close(fd);
    return -1;
}

// The `n`th of the names `name`, `name`-1, `name`-2, ...
QByteArray numberedName(const QString& name, int n)
{
    return NativePath::encode(n == 0 ? name : name + QStringLiteral("-%1").arg(n));
}

// Gives the file at `from` the first of the names `name`, `name`-1, `name`-2, ... (in `from`'s folder) that nothing
// has, without ever taking the place of anything there; that name goes to `taken`. Returns 0 or the system's error
// number.
int renameToFreeName(const QByteArray& from, const QString& name, QByteArray& taken)
{
    for (int n = 0;; ++n) {
        taken = numberedName(name, n);
        int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, taken.constData(), RENAME_NOREPLACE);
        // A file system that cannot refuse to replace: a second name, which link() never takes from anything, and
        // the first goes. (A folder cannot be linked: it stays where it is.)
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(from.constData(), taken.constData());
            if (result == 0)
                ::unlink(from.constData());
        }
        if (result == 0)
            return 0;
        if (errno != EEXIST || n == std::numeric_limits<int>::max())
            return errno;
    }
}

// The one of the names `name`, `name`-1, `name`-2, ... before the first free one that holds a regular file of exactly
// `bytes`: a copy that an earlier start (or save) kept; empty when there is none.
QByteArray keptAlready(const QString& name, const QByteArray& bytes)
{
    for (int n = 0; n < std::numeric_limits<int>::max(); ++n) {
        QByteArray kept = numberedName(name, n);
        struct stat info {};
        if (::lstat(kept.constData(), &info) != 0)
            return {};
        if (S_ISREG(info.st_mode) && info.st_size == bytes.size() && readUpTo(kept, bytes.size()).bytes == bytes)
            return kept;
    }
    return {};
}

} // namespace

std::optional<QString> replaceWhole(const QString& path, const QByteArray& bytes)
{
    removeLinkToNonRegularFile(path);
    const QFileInfo file = replacedFile(path);
    const QByteArray filePath = NativePath::encode(file.absoluteFilePath());
    QByteArray temporary;
    int error = 0;
    // The new file keeps the old one's permissions. Held, and with it the lock, until the file has its new name.
    const Descriptor written(writeTemporary(file, bytes, filePath, temporary, error));
    if (written.fd < 0)
        return systemErrorText(error);
    // A failure leaves the old file as it was.
    if (::rename(temporary.constData(), filePath.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return systemErrorText(error);
    }
    syncFolder(NativePath::encode(file.absolutePath()));
    return std::nullopt;
}

std::optional<QString> copyAside(const QString& path, const QByteArray& bytes, const QString& name, QString* keptAs)
{
    const QFileInfo file(path);
    const QString named = file.absolutePath() + QLatin1Char('/') + name;
    QByteArray taken = keptAlready(named, bytes);
    const auto tell = [&taken, keptAs] {
        if (keptAs)
            *keptAs = NativePath::decode(taken);
    };
    if (!taken.isEmpty()) {
        tell();
        return std::nullopt;
    }
    QByteArray temporary;
    int error = 0;
    const Descriptor written(
        writeTemporary(file, bytes, NativePath::encode(file.absoluteFilePath()), temporary, error));
    if (written.fd < 0)
        return systemErrorText(error);
    // What the file system gives back is checked, not taken on trust.
    error = readUpTo(temporary, bytes.size()).bytes == bytes ? 0 : EIO;
    if (error == 0)
        error = renameToFreeName(temporary, named, taken);
    if (error != 0) {
        ::unlink(temporary.constData());
        return systemErrorText(error);
    }
    tell();
    syncFolder(NativePath::encode(file.absolutePath()));
    return std::nullopt;
}

std::optional<QString> moveAside(const QString& path, const QString& name, QString* keptAs)
{
    const QFileInfo file(path);
    QByteArray taken;
    if (const int error = renameToFreeName(NativePath::encode(file.absoluteFilePath()),
                                           file.absolutePath() + QLatin1Char('/') + name, taken))
        return systemErrorText(error);
    if (keptAs)
        *keptAs = NativePath::decode(taken);
    syncFolder(NativePath::encode(file.absolutePath()));
    return std::nullopt;
}

std::optional<QString> lastKeptAside(const QString& path, const QString& name)
{
    const QString named = QFileInfo(path).absolutePath() + QLatin1Char('/') + name;
    std::optional<QString> last;
    for (int n = 0; n < std::numeric_limits<int>::max(); ++n) {
        const QByteArray kept = numberedName(named, n);
        struct stat info {};
        if (::lstat(kept.constData(), &info) != 0)
            break;
        last = NativePath::decode(kept);
    }
    return last;
}

void removeInterruptedReplacements(const QString& path)
{
    const QFileInfo file = replacedFile(path);
    const QString prefix = temporaryNamePrefix(file);
    const QString unlockedPrefix = unlockedTemporaryNamePrefix(file);
    QDir folder = file.absoluteDir();
    const QByteArray folderPath = NativePath::encode(folder.absolutePath());
    // What an earlier version left: its writers took no lock, so only a file that has not changed since the system
    // started has certainly no living writer.
    timespec now {}, sinceStart {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceStart);
    const qint64 systemStart = qint64(now.tv_sec) - qint64(sinceStart.tv_sec) - 1;
    // Only regular files: a replacement writes nothing else.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QByteArray entry = folderPath + '/' + NativePath::encode(name);
        if (isTemporaryName(name, unlockedPrefix)) {
            struct stat info {};
            if (::lstat(entry.constData(), &info) == 0 && S_ISREG(info.st_mode) && qint64(info.st_mtime) < systemStart)
                ::unlink(entry.constData());
            continue;
        }
        if (!isTemporaryName(name, prefix))
            continue;
        // A file whose lock is free has no living writer: it is removed while the lock is held, so no writer can
        // take it up meanwhile (one that made it a moment ago sees it gone once it has the lock, and makes another).
        const Descriptor candidate(
            ::open(entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat held {}, named {};
        if (candidate.fd >= 0 && lock(candidate.fd, false) && ::fstat(candidate.fd, &held) == 0
            && ::lstat(entry.constData(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlink(entry.constData());
    }
}

} // namespace quill::OutsideFile
