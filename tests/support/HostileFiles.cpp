/*
 * Fixtures that put a test's file code in hostile conditions on Linux: odd file kinds at a path, a
 * binary property list whose arrays share objects, a folder replaced by a plain file, a tiny
 * tmpfs, permission bits that even root must obey, a file-size limit, saves cut off or frozen
 * mid-write in forked children, and a child process holding the settings writers' lock. Each class
 * ends what it set up in its destructor, and several remember whether the change took, so that
 * restore, lift or finish can report it.
 */
#include "HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <linux/capability.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quill::test {

void placeHostileFile(const QString& path, HostileFile kind)
{
    // Clears the way first: the parent folders are made and whatever sits at the path (a folder
    // tree, a file or a link) is removed, so that mkfifo, link and mkpath don't fail on a leftover
    // from an earlier run.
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
        // Resizing to 8 GiB (8 << 30 bytes) extends the file without writing its bytes, so the
        // file is large by size only.
        made = file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 30);
        break;
    }
    case HostileFile::directory: made = QDir().mkpath(path); break;
    }
    // qFail records the failure; this function then simply returns, whatever is or isn't at the
    // path.
    if (!made)
        QTest::qFail(qPrintable(QStringLiteral("could not make the hostile file ") + path), __FILE__, __LINE__);
}

QList<std::pair<const char*, HostileFile>> hostileFiles()
{
    // The names become the rows' data tags in addHostileFileRows, so they show in the test output.
    return {{"fifo", HostileFile::fifo},
            {"link to /dev/zero", HostileFile::devZeroLink},
            {"link to /dev/urandom", HostileFile::devRandomLink},
            {"huge sparse file", HostileFile::hugeSparse},
            {"directory", HostileFile::directory}};
}

void addHostileFileRows()
{
    // Sets up a data-driven test: one HostileFile column named "hostile" and a row for each kind.
    QTest::addColumn<HostileFile>("hostile");
    for (const auto& [name, kind] : hostileFiles())
        QTest::newRow(name) << kind;
}

QByteArray sharingPropertyList(int levels, int references, int leafSize)
{
    // Each bound keeps a number inside the field the code gives it. The references fit the low
    // four bits of an array's marker, object indices (up to 2 + levels) and the object count fit
    // one byte, and the leaf length fits two bytes.
    Q_ASSERT(levels >= 1 && levels + 3 <= 255 && references >= 1 && references < 15 && leafSize < 0x10000);
    // Objects: 0 the dictionary, 1 its key, 2 the string, 3... the arrays from the lowest level up. References are
    // one byte wide, offsets too while the objects fit in 256 bytes, so the fixture stays small.
    QList<QByteArray> objects;
    objects << QByteArray("\xD1\x01", 2) + char(2 + levels) << QByteArray("\x51k", 2);
    // A leaf shorter than 15 carries its length in the marker's low bits. A longer one gets two
    // more bytes after a fixed prefix, high byte first: 300 gives 0x01 then 0x2C.
    const QByteArray length = leafSize < 15 ? QByteArray(1, char(0x50 | leafSize))
                                            : QByteArray("\x5F\x11", 2) + char(leafSize >> 8) + char(leafSize & 0xFF);
    objects << length + QByteArray(leafSize, 'x');
    // Level L's array holds `references` copies of index 1 + L, the object just below it. With
    // levels 3 and references 4, the string at index 2 is reached 4 × 4 × 4 = 64 times through
    // only three arrays, and the dictionary names index 2 + levels, the top array.
    for (int level = 1; level <= levels; ++level)
        objects << char(0xA0 | references) + QByteArray(references, char(1 + level));
    QByteArray bytes = "bplist00";
    QList<int> offsets;
    for (const QByteArray& object : objects) {
        offsets << int(bytes.size());
        bytes += object;
    }
    // Offsets become two bytes wide once the objects pass 255 bytes, which a leaf of a few hundred
    // bytes already causes; each offset is then stored high byte first.
    const int offsetWidth = bytes.size() < 256 ? 1 : 2;
    const int tableOffset = int(bytes.size());
    for (const int offset : offsets)
        bytes += offsetWidth == 1 ? QByteArray(1, char(offset)) : QByteArray(1, char(offset >> 8)) + char(offset & 0xFF);
    // Of the 32 trailer bytes, only the two widths, the low byte of the object count and the low
    // two bytes of the table position are set; the rest stay zero.
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetWidth);
    trailer[7] = 1; // reference width
    trailer[15] = char(objects.size());
    trailer[30] = char(tableOffset >> 8); // the top object is 0
    trailer[31] = char(tableOffset & 0xFF);
    return bytes + trailer;
}

FolderTakenByFile::FolderTakenByFile(QString folder) : m_folder(std::move(folder))
{
    // Taken only when all three steps hold, in this order: the folder tree is gone, its parent
    // exists, and an empty plain file now has the folder's name.
    m_taken = QDir(m_folder).removeRecursively() && QDir().mkpath(QFileInfo(m_folder).absolutePath()) &&
              QFile(m_folder).open(QIODevice::WriteOnly);
}

FolderTakenByFile::~FolderTakenByFile() { restore(); }

bool FolderTakenByFile::restore()
{
    // Can be called more than once. When the file can't be removed, the result is false and the
    // destructor tries again; when nothing was taken, it only makes sure the folder exists.
    if (m_taken && QFile::remove(m_folder))
        m_taken = false;
    return !m_taken && QDir().mkpath(m_folder);
}

SmallFileSystem::SmallFileSystem(QString folder, qint64 bytes) : m_folder(std::move(folder))
{
    const QByteArray native = QFile::encodeName(m_folder);
    // Mounted without setuid and device files, with its root folder writable by its owner only;
    // writes beyond `bytes` fail for lack of space.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (!QDir().mkpath(m_folder))
        m_problem = QStringLiteral("cannot make the folder ") + m_folder;
    else if (::mount("tmpfs", native.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        m_problem = QStringLiteral("cannot mount a small file system on %1 (it takes root): %2")
                        .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
}

SmallFileSystem::~SmallFileSystem()
{
    // Unmounts only what this object mounted; a lazy detach succeeds even while a file in it is
    // still open.
    if (m_problem.isEmpty())
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallFileSystem::makeReadOnly()
{
    // A remount replaces the mount flags, so nosuid and nodev are repeated to keep them; the
    // result is false when the mount was never made.
    return m_problem.isEmpty()
        && ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
               == 0;
}

namespace {

// The two capabilities that let root open, read and list files regardless of their permission
// bits. Both are below 32, so they sit in the first word of each capability set.
constexpr unsigned kReadAnyFile = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 splits each 64-bit set into two 32-bit words, hence the two-element array; pid 0 means
// the calling thread only.
bool threadCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setThreadCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionBitsHold::PermissionBitsHold()
{
    __user_cap_data_struct data[2] = {};
    if (!threadCapabilities(data))
        return;
    // Only the effective set is lowered; the permitted set keeps both capabilities, which is what
    // lets the destructor raise them again.
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    data[0].effective &= ~kReadAnyFile;
    m_set = setThreadCapabilities(data);
}

PermissionBitsHold::~PermissionBitsHold()
{
    __user_cap_data_struct data[2] = {};
    // Nothing is restored when the lowering failed. The sets are read again so that only the
    // effective words are put back.
    if (!m_set || !threadCapabilities(data))
        return;
    data[0].effective = m_savedEffective[0];
    data[1].effective = m_savedEffective[1];
    setThreadCapabilities(data);
}

FileNobodyMayOpen::FileNobodyMayOpen(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    struct stat info {};
    // If the file can't be read or examined, nothing is changed and restore later returns false.
    if (!file.open(QIODevice::ReadOnly) || ::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return;
    m_bytes = file.readAll();
    m_mode = info.st_mode & 07777;
    // Mode 0 removes every permission bit, so only a process holding the capabilities above can
    // still open the file.
    m_set = ::chmod(QFile::encodeName(m_path).constData(), 0) == 0;
}

FileNobodyMayOpen::~FileNobodyMayOpen() { restore(); }

bool FileNobodyMayOpen::restore()
{
    if (!m_set)
        return false;
    // Cleared first, so a second call, including the destructor's after an explicit restore, does
    // nothing.
    m_set = false;
    const QByteArray native = QFile::encodeName(m_path);
    struct stat info {};
    // Checked before the mode is put back: the check holds only if the mode is still 0, so code
    // under test that changed the bits is caught.
    const bool untouched = ::stat(native.constData(), &info) == 0 && (info.st_mode & 07777) == 0;
    if (::chmod(native.constData(), m_mode) != 0)
        return false;
    QFile file(m_path);
    // The mode is restored even when the check failed. The result is true only if the mode was
    // untouched and the contents still match what was saved.
    return untouched && file.open(QIODevice::ReadOnly) && file.readAll() == m_bytes;
}

bool holdProgramsStartedHereToPermissionBits()
{
    // What a program started by root may have is bounded by this set; the thread's own inheritable ones are none.
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // A capability dropped from the bounding set can't be raised again; a failure returns at
        // once, leaving earlier drops in place.
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            return false;
    }
    __user_cap_data_struct data[2] = {};
    if (!threadCapabilities(data))
        return false;
    data[0].inheritable &= ~kReadAnyFile;
    // Ambient capabilities also pass to started programs, so they are cleared last; the result is
    // true only when every step succeeded.
    return setThreadCapabilities(data) && ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    // A negative size sets nothing, and lift then has nothing to undo.
    if (bytes < 0 || ::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_savedLimit = limit.rlim_cur;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process, so the code under test sees an error it can handle.
    m_savedHandler = ::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    // Only the soft limit changes. A soft limit above the hard one is refused, and the old handler
    // then comes back at once.
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!m_set)
        ::signal(SIGXFSZ, m_savedHandler);
}

FileSizeLimit::~FileSizeLimit() { lift(); }

void FileSizeLimit::lift()
{
    if (!m_set)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is put back, over a freshly read hard limit. Clearing m_set makes a
    // second lift, or the destructor after one, do nothing.
    limit.rlim_cur = rlim_t(m_savedLimit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, m_savedHandler);
    m_set = false;
}

QStringList leftoversOfAKilledSave(const QString& folder, const std::function<void()>& save)
{
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList before = QDir(folder).entryList(everything);
    // The save runs in a forked copy of this process, so the kill and any change it makes in
    // memory stay in the child; only the folder shows its effects.
    const pid_t child = ::fork();
    if (child == 0) {
        // Whatever happens in the child, it ends: a save that never writes that much is cut off by the alarm, and
        // the signal leaves no core file behind.
        ::alarm(60);
        ::signal(SIGXFSZ, SIG_DFL);
        // Besides the default action set just above, SIGXFSZ is unblocked, since the parent may
        // have left it blocked or ignored (FileSizeLimit ignores it). Then a write past 4096 bytes
        // kills the child.
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGXFSZ);
        ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
        const rlimit noCore{0, 0}, fewKilobytes{4096, 4096};
        // The soft and hard limits are both set, so the save can't raise them. If either can't be
        // set, save is skipped, the child exits normally, and the parent reports a failure.
        if (::setrlimit(RLIMIT_CORE, &noCore) == 0 && ::setrlimit(RLIMIT_FSIZE, &fewKilobytes) == 0) {
            // An exception thrown by save is swallowed, and _exit skips the atexit handlers and
            // destructors the child copied from the parent.
            try {
                save();
            } catch (...) {
            }
        }
        ::_exit(0);
    }
    if (child < 0) {
        QTest::qFail("could not start the save in a child process", __FILE__, __LINE__);
        return {};
    }
    int status = 0;
    // Retries when a signal interrupts the wait, until the child is reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only death by SIGXFSZ counts. A save that finishes within 4096 bytes, or one ended by the
    // alarm, fails the test.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGXFSZ) {
        QTest::qFail("the save in the child process was not ended in the middle of its write", __FILE__, __LINE__);
        return {};
    }
    QStringList added;
    // The result is every entry that wasn't there before, hidden ones included, such as a
    // temporary file the save left behind; it is empty when the save left nothing new.
    for (const QString& name : QDir(folder).entryList(everything)) {
        if (!before.contains(name))
            added << name;
    }
    return added;
}

SaveStoppedMidWrite::SaveStoppedMidWrite(const QString& target, const std::function<bool()>& save)
{
    const QDir folder = QFileInfo(target).absoluteDir();
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QString targetName = QFileInfo(target).fileName();
    // Up to five forked saves are tried, since a fast save may finish before it is ever caught
    // mid-write.
    for (int attempt = 0; attempt < 5 && m_temporaryName.isEmpty(); ++attempt) {
        const QStringList before = folder.entryList(everything);
        const pid_t child = ::fork();
        // The child's exit status carries the save's result (0 for true, 1 for false); the alarm
        // ends a save that hangs.
        if (child == 0) {
            ::alarm(60);
            ::_exit(save() ? 0 : 1);
        }
        if (child < 0)
            break;
        // Stopped and looked at again and again until the save is caught with its temporary file written.
        int status = 0;
        for (;;) {
            ::kill(child, SIGSTOP);
            // A child that has already exited reports that instead of a stop, which ends this
            // attempt.
            if (::waitpid(child, &status, WUNTRACED) < 0 || !WIFSTOPPED(status))
                break;
            for (const QString& name : folder.entryList(everything)) {
                // A new entry with bytes in it, other than the target itself, is taken as the
                // save's temporary file; when there are several, the last one listed wins.
                if (!before.contains(name) && name != targetName && QFileInfo(folder, name).size() > 0)
                    m_temporaryName = name;
            }
            if (!m_temporaryName.isEmpty()) {
                // The caught child is left stopped; finish or the destructor ends it.
                m_child = child;
                break;
            }
            ::kill(child, SIGCONT);
            ::usleep(200);
        }
        // Reaps a child that was neither caught nor seen to end, so none is left behind before the
        // next attempt.
        if (m_child < 0 && !WIFEXITED(status) && !WIFSIGNALED(status))
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
    }
    // After five misses, or once fork fails, the test is marked failed.
    if (m_temporaryName.isEmpty())
        QTest::qFail("no save could be stopped in the middle of its write", __FILE__, __LINE__);
}

SaveStoppedMidWrite::~SaveStoppedMidWrite()
{
    // Nothing to end after finish, or when no save was caught.
    if (m_child < 0)
        return;
    ::kill(m_child, SIGKILL);
    ::kill(m_child, SIGCONT);
    // The stopped save never completes; the child is reaped so no zombie remains.
    int status = 0;
    while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
}

bool SaveStoppedMidWrite::finish()
{
    if (m_child < 0)
        return false;
    ::kill(m_child, SIGCONT);
    int status = 0;
    while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared so that the destructor leaves the reaped child alone.
    m_child = -1;
    // True only when the resumed save returned true in the child.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString SettingsWritersLockHolder::lockPathOf(const QString& settingsPath)
{
    const QFileInfo settings(settingsPath);
    // A hidden file beside the settings file: for /tmp/a/settings.ini it is
    // /tmp/a/.settings.ini.quillspan-writers.
    return settings.absolutePath() + QStringLiteral("/.") + settings.fileName() + QStringLiteral(".quillspan-writers");
}

SettingsWritersLockHolder::SettingsWritersLockHolder(const QString& settingsPath)
{
    const QByteArray lock = QFile::encodeName(lockPathOf(settingsPath));
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    int ready[2];
    // The pipe lets the child report whether it took the lock, so the constructor returns only
    // once the lock is held or known not to be.
    if (::pipe(ready) != 0)
        return;
    m_child = int(::fork());
    if (m_child == 0) {
        ::close(ready[0]);
        const int fd = ::open(lock.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        // flock waits while another process holds the lock. The lock belongs to the child's open
        // file, so it lasts until the child dies.
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
        if (::write(ready[1], &held, 1) != 1 || !held)
            ::_exit(1);
        // Held until killed.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    // The parent's write end is closed first, so a child that dies without writing gives
    // end-of-file here rather than a wait forever; a failed fork skips the read.
    m_held = m_child > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
}

SettingsWritersLockHolder::~SettingsWritersLockHolder() { release(); }

void SettingsWritersLockHolder::release()
{
    // Kills and reaps the child, which frees the lock; a second call does nothing.
    if (m_child <= 0)
        return;
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    m_child = -1;
    m_held = false;
}

} // namespace quill::test
