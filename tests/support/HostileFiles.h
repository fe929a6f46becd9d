#pragma once

// Things that can sit where a reader expects a small regular file: each one blocks a careless read forever or
// grows its memory without end.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>

namespace quill::test {

enum class HostileFile {
    fifo,          // a named pipe with no writer
    devZeroLink,   // a link to /dev/zero
    devRandomLink, // a link to /dev/urandom
    hugeSparse,    // a sparse regular file of 8 GB
    directory,
};

// Puts a hostile file of `kind` at `path` in place of what is there, making the parent folders.
void placeHostileFile(const QString& path, HostileFile kind);

// Every kind with a row name, for the test tables.
QList<std::pair<const char*, HostileFile>> hostileFiles();
// Adds the column "hostile" and a row for every kind to the current test table.
void addHostileFileRows();

// A folder whose name a regular file took, while this lives: nothing can be made or written in it, and the file
// system says why ("Not a directory"), also to root, whom permission bits do not stop. The folder comes back, empty,
// on `restore` or at the end.
class FolderTakenByFile {
public:
    explicit FolderTakenByFile(QString folder);
    ~FolderTakenByFile();
    FolderTakenByFile(const FolderTakenByFile&) = delete;
    FolderTakenByFile& operator=(const FolderTakenByFile&) = delete;

    // Whether the file stands in the folder's place.
    bool isTaken() const { return m_taken; }
    // Puts the empty folder back; whether it is there.
    bool restore();

private:
    QString m_folder;
    bool m_taken = false;
};

// While this lives, the calling thread is held to files' permission bits as any user is, also when it runs as root:
// the capabilities that let root open every file are dropped from the thread's effective set, and come back at the
// end. So a file of mode 000 cannot be opened ("Permission denied"), as another user's file cannot. Only the calling
// thread: others (the program's workers) keep theirs. `isSet` is false (and nothing changed) where the system
// refuses; a user who is not root is held to them anyway.
class PermissionBitsHold {
public:
    PermissionBitsHold();
    ~PermissionBitsHold();
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

    bool isSet() const { return m_set; }

private:
    bool m_set = false;
    unsigned m_savedEffective[2] = {};
};

// A file of the test's that no user may open while this lives, as another owner's file of mode 000 is to a user: its
// permission bits are cleared, which stops only a thread or a program held to them (PermissionBitsHold,
// holdProgramsStartedHereToPermissionBits) when the test runs as root. They come back on `restore` or at the end.
class FileNobodyMayOpen {
public:
    explicit FileNobodyMayOpen(QString path);
    ~FileNobodyMayOpen();
    FileNobodyMayOpen(const FileNobodyMayOpen&) = delete;
    FileNobodyMayOpen& operator=(const FileNobodyMayOpen&) = delete;

    // Whether the file had its bits cleared.
    bool isSet() const { return m_set; }
    // Gives the file its permission bits back; whether it had stayed as it was: there, without permission bits,
    // holding the same bytes.
    bool restore();

private:
    QString m_path;
    QByteArray m_bytes;
    unsigned m_mode = 0;
    bool m_set = false;
};

// For a child process about to start a program (a QProcess child-process modifier): the program it starts is held
// to files' permission bits as any user is, also when it runs as root, as PermissionBitsHold holds a thread: the
// capabilities that let root open every file are dropped from those the program can have. False where the system
// refuses. Only calls that are safe between fork and exec.
bool holdProgramsStartedHereToPermissionBits();

// A disk that has room for files of up to `bytes` only, while this lives: a write that would take any file of the
// process past that fails with the system's reason ("File too large"), on every thread, as a write on a full disk
// fails, also for root. The signal the system sends with it is ignored meanwhile. `lift` gives the room back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit holds.
    bool isSet() const { return m_set; }
    void lift();

private:
    bool m_set = false;
    unsigned long long m_savedLimit = 0;
    void (*m_savedHandler)(int) = nullptr;
};

// A file system of its own, of `bytes`, mounted on `folder` (made when missing) while this lives: a small disk that
// fills up, or one made read-only. It goes (with what was written in it) at the end, whatever happens. Mounting
// needs root: `problem` says why it could not be mounted, for the test to skip.
class SmallFileSystem {
public:
    SmallFileSystem(QString folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when it is mounted.
    const QString& problem() const { return m_problem; }
    // Mounts it again read-only: every write in it then fails ("Read-only file system"). Whether it is.
    bool makeReadOnly();

private:
    QString m_folder;
    QString m_problem;
};

// A binary property list of a dictionary {"k": array}, where the array at each of `levels` levels holds `references`
// references to one array of the level below, and those at the lowest level to one ASCII string of `leafSize`
// characters. A few hundred bytes on disk; copied out reference by reference it is references^levels strings.
QByteArray sharingPropertyList(int levels, int references, int leafSize = 1);

// What a save that is killed while it writes leaves in `folder`: `save` runs in a child process allowed to write
// files of only a few kilobytes, so the system ends it (SIGXFSZ) in the middle of a longer write, as a crash or a
// kill would. Returns the names of the entries the save added to the folder; empty (and a test failure) when the
// child did not end that way.
QStringList leftoversOfAKilledSave(const QString& folder, const std::function<void()>& save);

// A save of `target` under way in a child process, stopped once its temporary file (another file it added to the
// target's folder) holds bytes and before it is renamed: the moment another process (an installer, a second start)
// may come upon it. The child runs `save`, which returns whether it saved; it goes on when `finish` is called, and is
// killed when this goes. A save too quick to be caught is started again, a few times.
class SaveStoppedMidWrite {
public:
    SaveStoppedMidWrite(const QString& target, const std::function<bool()>& save);
    ~SaveStoppedMidWrite();
    SaveStoppedMidWrite(const SaveStoppedMidWrite&) = delete;
    SaveStoppedMidWrite& operator=(const SaveStoppedMidWrite&) = delete;

    // The name of the file the stopped save was writing; empty (and a test failure) when none could be caught.
    const QString& temporaryName() const { return m_temporaryName; }
    // Lets the save go on; whether it saved.
    bool finish();

private:
    int m_child = -1;
    QString m_temporaryName;
};

// Another process that holds the lock every writer of a settings file takes (`flock` on the lock file of
// `settingsPath`), as an installer that is stopped or stuck does, until `release` or the end, whatever happens.
class SettingsWritersLockHolder {
public:
    explicit SettingsWritersLockHolder(const QString& settingsPath);
    ~SettingsWritersLockHolder();
    SettingsWritersLockHolder(const SettingsWritersLockHolder&) = delete;
    SettingsWritersLockHolder& operator=(const SettingsWritersLockHolder&) = delete;

    // The lock file, as the program names it.
    static QString lockPathOf(const QString& settingsPath);
    // Whether the other process holds the lock now.
    bool isHeld() const { return m_held; }
    // Ends the other process, which lets the lock go.
    void release();

private:
    int m_child = -1;
    bool m_held = false;
};

} // namespace quill::test

Q_DECLARE_METATYPE(quill::test::HostileFile)
