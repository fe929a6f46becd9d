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

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>

namespace quill {

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillspan/com.zentrova.Quillspan.plist");
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath());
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

} // namespace

UserDefaults::UserDefaults(const QString& filePath) : m_filePath(filePath) { load(); }

UserDefaults::~UserDefaults()
{
    // The last write tells nobody but the log: the notification centre may be gone before the process's defaults.
    QMutexLocker writeLock(&m_writeMutex);
    if (const auto status = write(); status && status->failure)
        debugLine(QStringLiteral("❌ Failed to write user defaults: ") + *status->failure);
}

void UserDefaults::load()
{
    if (m_filePath.isEmpty())
        return;
    // What a save killed earlier left goes; a save under way in another process (the running program's, while an
    // installer or a second start reads the settings) keeps its file.
    OutsideFile::removeInterruptedReplacements(m_filePath);
    if (!QFileInfo::exists(m_filePath))
        return;
    QString reason = QStringLiteral("it is no property list with a dictionary at its root");
    const auto parsed = PropertyList::readFile(m_filePath, PropertyList::Kind::userDefaults);
    if (parsed && parsed->typeId() == QMetaType::QVariantMap) {
        const auto unwritable = whyNoSettingsFile(PropertyList::toXml(*parsed));
        if (!unwritable) {
            m_values = parsed->toMap();
            return;
        }
        reason = *unwritable;
    }
    // Keep the damaged file for the user to look at instead of overwriting it with the next save, under a name
    // of its own: an earlier one set aside (whatever it is, a link included) stays.
    QString aside = m_filePath + QStringLiteral(".damaged");
    for (int n = 1; NativePath::kindOf(aside, NativePath::Links::notFollowed) != NativePath::Kind::missing; ++n)
        aside = m_filePath + QStringLiteral(".damaged-%1").arg(n);
    if (::rename(NativePath::encode(m_filePath).constData(), NativePath::encode(aside).constData()) == 0)
        debugLine(QStringLiteral("❌ User defaults could not be read (%1); the file was moved to %2").arg(reason, aside));
    else
        debugLine(QStringLiteral("❌ User defaults could not be read (%1), nor moved aside: %2")
                      .arg(reason, systemErrorText(errno)));
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return *it;
    return m_registered.value(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    {
        QMutexLocker lock(&m_mutex);
        if (value.isValid())
            m_values.insert(key, value);
        else
            m_values.remove(key);
        m_dirty = true;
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

bool UserDefaults::synchronize() { return synchronize(false); }

bool UserDefaults::synchronizeFinally() { return synchronize(true); }

bool UserDefaults::synchronize(bool last)
{
    std::optional<SaveStatus> status;
    bool changed = false;
    {
        // Outcomes are kept in the order the writes ran, so the status is always the last write's.
        QMutexLocker writeLock(&m_writeMutex);
        status = write(last);
        if (!status)
            return true;
        QMutexLocker lock(&m_mutex);
        changed = *status != m_saveStatus;
        m_saveStatus = *status;
    }
    if (changed) {
        if (status->failure)
            debugLine(QStringLiteral("❌ Failed to write user defaults: ") + *status->failure);
        postSaveStatusDidChange();
    }
    if (status->retrying)
        armRetry();
    return !status->failure;
}

std::optional<UserDefaults::SaveStatus> UserDefaults::write(bool last)
{
    if (m_filePath.isEmpty() || m_writesEnded)
        return std::nullopt;
    m_writesEnded = last;
    QVariantMap snapshot;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dirty)
            return std::nullopt;
        snapshot = m_values;
        m_dirty = false;
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const QByteArray text = PropertyList::toXml(snapshot);
    SaveStatus status;
    if (const auto unfit = whyNoSettingsFile(text)) {
        status.failure = unfit;
    } else if (const auto refused = OutsideFile::replaceWhole(m_filePath, text)) {
        status.failure = refused;
        status.retrying = !last;
    }
    if (status.failure) {
        status.failure = QStringLiteral("Could not write \"%1\": %2").arg(m_filePath, *status.failure);
        QMutexLocker lock(&m_mutex);
        m_dirty = true;
    }
    return status;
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

void UserDefaults::postSaveStatusDidChange()
{
    if (DispatchQueue::main().isCurrent()) {
        NotificationCenter::defaultCenter().post(UserDefaultsSaveStatusDidChange, this);
        return;
    }
    if (!QCoreApplication::instance())
        return;
    DispatchQueue::main().async([this, alive = std::weak_ptr<int>(m_lifetime)] {
        if (alive.lock())
            NotificationCenter::defaultCenter().post(UserDefaultsSaveStatusDidChange, this);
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
