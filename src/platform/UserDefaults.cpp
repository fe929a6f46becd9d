#include "platform/UserDefaults.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NativePath.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideFile.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillspan/com.zentrova.Quillspan.plist");
}

namespace {
// Only the running launcher holds every setting: every other start of the program (a command-line mode, any added
// later) holds its own keys, unless it says otherwise.
std::atomic<UserDefaults::Holding> standardHolding{UserDefaults::Holding::ownKeys};
} // namespace

void UserDefaults::setStandardHolding(Holding holding) { standardHolding = holding; }

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath(), standardHolding);
    return defaults;
}

namespace {

// Why `text`, the XML form of the settings, cannot be their file; none when it can. It must fit under the cap the
// file is read with and read back: so whatever the reader accepts is written back within the cap, and nothing is
// written that the next start would set aside. (A binary file whose dictionaries share their children is a few
// hundred bytes that expand to megabytes of XML.)
std::optional<QString> whyNoSettingsFile(const QByteArray& text)
{
    const qint64 cap = OutsideFile::sizeCap(OutsideFile::Kind::propertyList);
    if (text.size() > cap)
        return QStringLiteral("written out, the settings take %1 bytes, more than the %2 a settings file may hold")
            .arg(text.size())
            .arg(cap);
    if (!PropertyList::parse(text, PropertyList::Kind::userDefaults))
        return QStringLiteral("written out, the settings hold more values than a settings file may hold");
    return std::nullopt;
}

// The name a damaged settings file at `path` is kept under (numbered after it when taken).
QString damagedName(const QString& path) { return QFileInfo(path).fileName() + QStringLiteral(".damaged"); }

// Moves a file that was read and is no settings file aside, for the user to look at, instead of writing over it:
// under a name of its own (".damaged", then "-1", "-2", ...), as an earlier one set aside (whatever it is, a link
// included) stays. A link to the file that was read (`bytes`) stays where it is, as the user set it up (a link into
// their dotfiles): what it leads to is copied aside, the copy checked whole before it takes its name, and the
// replacement is written through the link. Standard output says where it went, and so does `aside`. When it cannot
// be kept aside, the system's reason.
std::optional<QString> setAside(const QString& path, const std::optional<QByteArray>& bytes, const QString& reason,
                                QString& aside)
{
    const QString name = damagedName(path);
    const bool link = bytes && QFileInfo(path).isSymLink();
    if (auto unkept = link ? OutsideFile::copyAside(path, *bytes, name, &aside)
                           : OutsideFile::moveAside(path, name, &aside))
        return unkept;
    debugLine(QStringLiteral("❌ User defaults could not be read (%1); %2 %3")
                  .arg(reason,
                       link ? QStringLiteral("a copy of the file its link leads to was kept as")
                            : QStringLiteral("the file was moved to"),
                       aside));
    return std::nullopt;
}

// What the settings file at `path` holds now: its values, or the reason why it could not be opened or read (it then
// stays as it is: it may well be read later). One that was read and refused is set aside and holds none, when
// `maySetAside`; one that was refused but is not set aside counts as unreadable, so that nothing is written over it.
struct StoredSettings {
    QVariantMap values;
    std::optional<QString> unreadable;
    // Where a file that was refused went.
    std::optional<QString> keptAs = std::nullopt;
    // The file was read and refused, whether or not it was set aside.
    bool refused = false;
};
StoredSettings readStoredSettings(const QString& path, bool maySetAside)
{
    using Failure = OutsideFile::ReadOutcome::Failure;
    const OutsideFile::ReadOutcome read = OutsideFile::readTelling(path, OutsideFile::Kind::propertyList);
    if (read.failure == Failure::missing)
        return {};
    if (read.failure == Failure::unreadable)
        return {{}, read.reason};
    QString reason = read.reason;
    if (read.bytes) {
        reason = QStringLiteral("it is no property list with a dictionary at its root");
        const auto parsed = PropertyList::parse(*read.bytes, PropertyList::Kind::userDefaults);
        if (parsed && parsed->typeId() == QMetaType::QVariantMap) {
            const auto unwritable = whyNoSettingsFile(PropertyList::toXml(*parsed));
            if (!unwritable)
                return {parsed->toMap(), std::nullopt};
            reason = *unwritable;
        }
    }
    if (!maySetAside)
        return {{}, QStringLiteral("%1; it is left as it is for Quillspan to set aside").arg(reason), std::nullopt,
                true};
    QString aside;
    if (const auto unkept = setAside(path, read.bytes, reason, aside))
        return {{}, QStringLiteral("%1, and it could not be kept aside: %2").arg(reason, *unkept), std::nullopt, true};
    return {{}, std::nullopt, aside, true};
}

// The save failures, as saveFailure tells them.
QString couldNotRead(const QString& path, const QString& reason)
{
    return QStringLiteral("Could not read \"%1\": %2").arg(path, reason);
}
QString couldNotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("Could not write \"%1\": %2").arg(path, reason);
}

// The lock that every writer of a settings file holds, in any process, from reading the file until its replacement
// has the file's name, so that none writes over what another wrote meanwhile. It is taken on a file of its own
// beside the settings, with a hidden name that only the program gives, which stays: not on the settings file, which
// each write replaces by another, nor on the folder, which a writer may be unable to open for reading.
class WritersLock {
public:
    enum class State { held, busy, failed };

    // Waits at most `waitMs` for another process to let it go.
    WritersLock(const QString& settingsPath, int waitMs)
    {
        const QFileInfo settings(settingsPath);
        const QString path =
            settings.absolutePath() + QStringLiteral("/.") + settings.fileName() + QStringLiteral(".quillspan-writers");
        m_fd = ::open(NativePath::encode(path).constData(),
                      O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        struct stat status {};
        if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            const int error = m_fd < 0 ? errno : 0;
            m_state = State::failed;
            m_reason = whyNoLockFile(path, error);
            return;
        }
        constexpr int pollMs = 10;
        for (int waited = 0;; waited += pollMs) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno == EINTR)
                continue;
            // A file system that keeps no locks: nobody can hold one there.
            if (errno != EWOULDBLOCK)
                return;
            if (waited >= waitMs)
                break;
            QThread::msleep(pollMs);
        }
        m_state = State::busy;
        // The path may be cut short where it is shown, so the reason comes last.
        m_reason = QStringLiteral("its lock file \"%1\" is held by another process that is writing it").arg(path);
    }
    ~WritersLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WritersLock(const WritersLock&) = delete;
    WritersLock& operator=(const WritersLock&) = delete;

    State state() const { return m_state; }
    // Why it is not held, naming the file in the way.
    const QString& reason() const { return m_reason; }

private:
    // Why the lock file at `path` cannot be used, naming what is in the way, in words a user can act on; `error` is
    // why it could not be opened, if it could not. One that cannot be made has its folder in the way, as the
    // settings file has: the system's reason says it.
    static QString whyNoLockFile(const QString& path, int error)
    {
        QString why = systemErrorText(error);
        switch (NativePath::kindOf(path, NativePath::Links::notFollowed)) {
        case NativePath::Kind::missing:
            return why;
        case NativePath::Kind::link:
            why = QStringLiteral("it is a symbolic link");
            break;
        case NativePath::Kind::directory:
            why = QStringLiteral("it is a folder");
            break;
        case NativePath::Kind::other:
            why = QStringLiteral("it is no regular file");
            break;
        case NativePath::Kind::file:
            break;
        }
        return QStringLiteral("the lock file its writers share, \"%1\", cannot be used: %2").arg(path, why);
    }

    int m_fd = -1;
    State m_state = State::held;
    QString m_reason;
};

// The thread of a graphical application's windows: it draws and takes input, so it never waits for another
// process.
bool onTheThreadThatDraws()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->inherits("QGuiApplication") && QThread::currentThread() == application->thread();
}

// How long a write on this thread may wait for another process's write of the file.
int waitHereMs()
{
    constexpr int aFewSeconds = 10'000;
    return onTheThreadThatDraws() ? 0 : aFewSeconds;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, Holding holding) : m_filePath(filePath), m_holding(holding)
{
    load();
}

UserDefaults::~UserDefaults()
{
    // The last write tells nobody but the log: the notification centre may be gone before the process's defaults.
    QMutexLocker writeLock(&m_writeMutex);
    SaveStatus status;
    bool tookFile = false;
    if (write(waitHereMs(), status, tookFile, true) == WriteResult::tried && status.failure)
        debugLine(QStringLiteral("❌ Failed to write user defaults: ") + *status.failure);
}

void UserDefaults::load()
{
    if (m_filePath.isEmpty())
        return;
    // What a save killed earlier left goes; a save under way in another process (the running program's, while an
    // installer or a second start reads the settings) keeps its file.
    OutsideFile::removeInterruptedReplacements(m_filePath);
    StoredSettings stored = readStoredSettings(m_filePath, m_holding == Holding::everything);
    m_values = std::move(stored.values);
    m_keptDamaged = stored.keptAs;
    // No file, but one kept aside beside it: a damaged file was set aside and its replacement never written (the
    // disk was full until the quit, the program was killed). That is no first start either: it is told, and
    // replaced, as a damaged file found now is.
    if (m_holding == Holding::everything && !stored.unreadable && !stored.keptAs && !QFileInfo::exists(m_filePath))
        m_keptDamaged = keptFileBeside();
    if (!stored.unreadable)
        return;
    m_readFailure = stored.unreadable;
    m_saveStatus = {couldNotRead(m_filePath, *stored.unreadable), true};
    errorLine(QStringLiteral("the settings in \"%1\" could not be read (%2); the default settings are used, and "
                             "nothing is written over that file until it can be read")
                  .arg(m_filePath, *stored.unreadable));
    // Read again every few seconds, changes or none, so that the file's settings are taken once it can be read.
    armRetry();
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return *it;
    return m_registered.value(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value) { set(key, value, false); }

void UserDefaults::setKnownValue(const QString& key, const QVariant& value) { set(key, value, true); }

void UserDefaults::set(const QString& key, const QVariant& value, bool known)
{
    {
        QMutexLocker lock(&m_mutex);
        if (value.isValid())
            m_values.insert(key, value);
        else
            m_values.remove(key);
        m_changed.insert(key);
        if (known)
            m_known.insert(key);
        else
            m_known.remove(key);
    }
    markDirty();
}

void UserDefaults::removeObject(const QString& key) { setObject(key, QVariant()); }

bool UserDefaults::isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool UserDefaults::isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }
bool UserDefaults::isDate(const QVariant& value) { return value.typeId() == QMetaType::QDateTime; }

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return text.toLongLong() != 0;
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (isNumber(value)) {
        const double d = value.toDouble();
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return std::isfinite(d) && std::abs(d) < 9.2e18 ? qint64(d) : 0;
        return value.toLongLong();
    }
    if (isText(value))
        return value.toString().trimmed().toLongLong();
    return 0;
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (isNumber(value))
        return value.toDouble();
    if (isText(value))
        return value.toString().trimmed().toDouble();
    return 0.0;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return value.toString();
    if (isNumber(value) && value.typeId() != QMetaType::Bool)
        return value.toString();
    return {};
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QDateTime UserDefaults::dateForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return isDate(value) ? value.toDateTime() : QDateTime();
}

void UserDefaults::setBool(const QString& key, bool value) { setObject(key, value); }
void UserDefaults::setInteger(const QString& key, qint64 value) { setObject(key, value); }
void UserDefaults::setDouble(const QString& key, double value) { setObject(key, value); }

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    QVariantMap all = m_registered;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

void UserDefaults::markDirty()
{
    // Many writes in a row (a settings save writes several keys) become one file write on the main queue.
    if (m_filePath.isEmpty() || !QCoreApplication::instance() || m_flushQueued.exchange(true))
        return;
    DispatchQueue::main().async([this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (!alive.lock())
            return;
        m_flushQueued.store(false);
        synchronize();
    });
}

bool UserDefaults::synchronize() { return flush(waitHereMs()); }

bool UserDefaults::synchronizeFinally() { return flush(quitWaitMs, true); }

bool UserDefaults::flush(int waitMs, bool last)
{
    SaveStatus status;
    bool changed = false;
    bool tookFile = false;
    bool tookOtherValues = false;
    {
        // Outcomes are kept in the order the writes ran, so the status is always the last write's. Another thread
        // of this process may be writing, and waiting for another process: this one waits for both together no
        // longer than it would for the other process alone.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        std::unique_lock writeLock(m_writeMutex, std::defer_lock);
        if (!writeLock.try_lock_until(deadline)) {
            if (!last) {
                armRetry();
                return false;
            }
            // The quit's write cannot wait for that one to end: the writes end here, and what is pending is lost.
            m_writesEnded = true;
            QMutexLocker lock(&m_mutex);
            if (m_changed.isEmpty())
                return true;
            m_saveStatus = {couldNotWrite(m_filePath, QStringLiteral("an earlier write of it did not end in time")),
                            false};
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const bool keptDamaged = keptDamagedFile().has_value();
        switch (write(int(std::max<qint64>(0, left.count())), status, tookFile, last)) {
        case WriteResult::nothingPending:
            return true;
        case WriteResult::deferred:
            armRetry();
            return false;
        case WriteResult::tried:
            break;
        }
        QMutexLocker lock(&m_mutex);
        changed = status != m_saveStatus || keptDamaged != m_keptDamaged.has_value();
        m_saveStatus = status;
        tookOtherValues = std::exchange(m_tookOtherValues, false);
    }
    // The values first: what observers of the status read then is already the file's.
    if (tookOtherValues)
        post(UserDefaultsDidChange);
    if (changed) {
        if (status.failure)
            debugLine(QStringLiteral("❌ Failed to write user defaults: ") + *status.failure);
        post(UserDefaultsSaveStatusDidChange);
    }
    if (status.retrying)
        armRetry();
    return !status.failure;
}

void UserDefaults::takeFile(QVariantMap stored)
{
    // The changes not written yet stay over what the file holds.
    for (const QString& key : std::as_const(m_changed)) {
        if (const auto it = m_values.constFind(key); it != m_values.constEnd())
            stored.insert(key, *it);
        else
            stored.remove(key);
    }
    if (stored != m_values)
        m_tookOtherValues = true;
    m_values = std::move(stored);
    m_readFailure.reset();
}

UserDefaults::WriteResult UserDefaults::write(int waitMs, SaveStatus& status, bool& tookFile, bool last)
{
    if (m_filePath.isEmpty() || m_writesEnded)
        return WriteResult::nothingPending;
    // Never cleared: the quit's write may have ended the writes meanwhile on another thread, when it ran out of time.
    if (last)
        m_writesEnded = true;
    bool unread = false;
    bool pending = true;
    {
        // A file that could not be read is read again even with nothing to write, but not by the quit's write,
        // which only writes what is pending.
        QMutexLocker lock(&m_mutex);
        unread = m_readFailure.has_value();
        pending = !m_changed.isEmpty() || m_replacingSetAside;
        if (!pending && (unread ? last : m_holding != Holding::everything))
            return WriteResult::nothingPending;
    }
    // With nothing to write, the file is looked at all the same: one damaged in its place meanwhile is set aside and
    // replaced by all that is held below, so that nothing held is lost, at the quit least of all. Without the
    // writers' lock, as a start reads it: only a damaged file is worth waiting for another process's write.
    if (!pending && !unread && !readStoredSettings(m_filePath, false).refused)
        return WriteResult::nothingPending;
    if (unread && !last) {
        // Read as at the start, without the writers' lock, which another process may hold for a while: once the file
        // can be read its settings are taken, whoever writes it. A damaged one is left to the write below.
        StoredSettings stored = readStoredSettings(m_filePath, false);
        if (!stored.unreadable) {
            QMutexLocker lock(&m_mutex);
            takeFile(std::move(stored.values));
            tookFile = true;
            if (m_changed.isEmpty() && !m_replacingSetAside) {
                status = {};
                return WriteResult::tried;
            }
        }
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const int wait = m_lockStuck ? 0 : waitMs;
    const WritersLock writers(m_filePath, wait);
    if (writers.state() == WritersLock::State::busy) {
        m_lockStuck = m_lockStuck || wait > 0;
        // Another process's write takes a moment: one try that only finds it under way is not told, unless it is the
        // last, or what was told until now (that the file could not be read) is no longer true.
        if (waitMs == 0 && !last && !tookFile && ++m_busyTries < 2)
            return WriteResult::deferred;
    } else {
        m_lockStuck = false;
        m_busyTries = 0;
    }
    // The changes written here, each key with its value now (none: removed).
    QSet<QString> keys;
    QVariantMap changes;
    bool replacing = false;
    {
        QMutexLocker lock(&m_mutex);
        keys = std::exchange(m_changed, {});
        for (const QString& key : keys)
            changes.insert(key, m_values.value(key));
        replacing = m_replacingSetAside;
    }
    status = {};
    std::optional<StoredSettings> stored;
    bool replaced = false;
    if (writers.state() != WritersLock::State::held) {
        status = {couldNotWrite(m_filePath, writers.reason()), !last};
    } else if (stored = readStoredSettings(m_filePath, m_holding == Holding::everything); stored->unreadable) {
        // Written over, the file would lose what it holds.
        status = {couldNotRead(m_filePath, *stored->unreadable), !last};
    } else {
        const QVariantMap read = stored->values;
        // What replaces a file set aside holds all that is known of the settings: what this object holds, until it
        // has been written. It goes over the file as it stands, as every write does: what another writer stored
        // there since the file was set aside is newer than what is held, and stays (but for the keys set here,
        // applied below).
        replacing = replacing || stored->keptAs;
        if (replacing) {
            QMutexLocker lock(&m_mutex);
            m_replacingSetAside = true;
            if (stored->keptAs)
                m_keptDamaged = stored->keptAs;
            for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
                if (!stored->values.contains(it.key()))
                    stored->values.insert(it.key(), *it);
        }
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it->isValid())
                stored->values.insert(it.key(), *it);
            else
                stored->values.remove(it.key());
        }
        const QByteArray text = PropertyList::toXml(stored->values);
        if (!replacing && text == PropertyList::toXml(read)) {
            // Nothing new: the file holds it all already.
        } else if (const auto unfit = whyNoSettingsFile(text)) {
            status.failure = couldNotWrite(m_filePath, *unfit);
        } else if (const auto refused = OutsideFile::replaceWhole(m_filePath, text)) {
            status = {couldNotWrite(m_filePath, *refused), !last};
        } else {
            replaced = true;
        }
    }
    QMutexLocker lock(&m_mutex);
    if (status.failure) {
        m_changed.unite(keys);
        return WriteResult::tried;
    }
    // What the file holds now is this object's, but for the keys set here since the changes were taken.
    m_replacingSetAside = false;
    // The damaged file is told until a change of settings has been written in its place; values only known
    // (setKnownValue) are no such change.
    const auto chosen = [this](const QString& key) { return !m_known.contains(key); };
    if (replaced && std::any_of(keys.cbegin(), keys.cend(), chosen))
        m_keptDamaged.reset();
    m_known.subtract(keys);
    takeFile(std::move(stored->values));
    tookFile = true;
    return WriteResult::tried;
}

std::optional<QString> UserDefaults::readFailure() const
{
    QMutexLocker lock(&m_mutex);
    return m_readFailure;
}

std::optional<QString> UserDefaults::keptDamagedFile() const
{
    QMutexLocker lock(&m_mutex);
    return m_keptDamaged;
}

std::optional<QString> UserDefaults::keptFileBeside() const
{
    if (m_filePath.isEmpty())
        return std::nullopt;
    return OutsideFile::lastKeptAside(m_filePath, damagedName(m_filePath));
}

bool UserDefaults::knowsStoredSettings() const
{
    QMutexLocker lock(&m_mutex);
    return !m_readFailure && !m_keptDamaged;
}

std::optional<QString> UserDefaults::saveFailure() const
{
    QMutexLocker lock(&m_mutex);
    return m_saveStatus.failure;
}

bool UserDefaults::isRetryingSaves() const
{
    QMutexLocker lock(&m_mutex);
    return m_saveStatus.retrying;
}

void UserDefaults::post(const QString& notification)
{
    if (DispatchQueue::main().isCurrent()) {
        NotificationCenter::defaultCenter().post(notification, this);
        return;
    }
    if (!QCoreApplication::instance())
        return;
    DispatchQueue::main().async([this, notification, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.lock())
            NotificationCenter::defaultCenter().post(notification, this);
    });
}

void UserDefaults::armRetry()
{
    // One retry at a time, from the main queue; it arms the next while the write still fails.
    if (!QCoreApplication::instance() || m_retryArmed.exchange(true))
        return;
    DispatchQueue::main().asyncAfter(saveRetryDelay, [this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (!alive.lock())
            return;
        m_retryArmed.store(false);
        synchronize();
    });
}

} // namespace quill
