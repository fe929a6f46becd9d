#include "views/ApplicationLocation.h"

#include "model/ApplicationDiscovery.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/NativePath.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstdint>
#include <mutex>

namespace quill {

bool verifyAppBundle(const QString& path, const QString& bundleID)
{
    if (path.isEmpty())
        return false;
    const QFileInfo location(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (location.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0 ||
        NativePath::kindOf(location.filePath()) != NativePath::Kind::directory)
        return false;
    const auto bundle = Bundle::open(location.filePath());
    if (!bundle)
        return false;
    const QString identifier = bundle->bundleIdentifier();
    return !identifier.isEmpty() && identifier == bundleID;
}

namespace {

// What verifyAppBundle answered, by bundle identifier and path: every cell's configure asks where its application
// is, and a verification opens the bundle's Info.plist. A scan that reports a bundle changed drops what is known
// of its identifiers. Any thread.
class VerifiedBundles {
public:
    static VerifiedBundles& shared()
    {
        // Never destroyed: the notification centre keeps its observer for the process's life.
        static VerifiedBundles* const instance = new VerifiedBundles;
        return *instance;
    }

    bool verify(const QString& path, const QString& bundleID)
    {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_mutex);
            if (const auto known = m_byID.constFind(bundleID); known != m_byID.constEnd())
                if (const auto answer = known->constFind(path); answer != known->constEnd())
                    return *answer;
            generation = m_generation;
        }
        const bool verified = verifyAppBundle(path, bundleID);
        std::lock_guard lock(m_mutex);
        // A change reported while the bundle was read may have come too late for this answer: it is not kept.
        if (generation == m_generation)
            m_byID[bundleID].insert(path, verified);
        return verified;
    }

private:
    VerifiedBundles()
    {
        NotificationCenter::defaultCenter().addObserver(
            InstalledApplicationsDidChange, nullptr, nullptr, [this](const Notification& notification) {
                const QStringList changed = notification.userInfo.value(QStringLiteral("bundleIDs")).toStringList();
                std::lock_guard lock(m_mutex);
                ++m_generation;
                for (const QString& id : changed)
                    m_byID.remove(id);
            });
    }

    std::mutex m_mutex;
    QHash<QString, QHash<QString, bool>> m_byID;
    std::uint64_t m_generation = 0;
};

} // namespace

std::optional<QString> applicationLocation(const LauchpadItem::AppInfo& app, Workspace& workspace,
                                           BookmarkCheck check)
{
    if (const auto resolved = Bookmark::resolve(app.bookmark);
        resolved && (check == BookmarkCheck::asResolved ||
                     VerifiedBundles::shared().verify(resolved->path, app.bundleID)))
        return resolved->path;
    const QString located = workspace.urlForApplication(app.bundleID);
    if (located.isEmpty())
        return std::nullopt;
    return located;
}

} // namespace quill
