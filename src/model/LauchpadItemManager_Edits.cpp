// Changes of the layout: edited pages, hide, unhide and import, all the user's. Hide and unhide save first and are
// kept, as every edit, unless their layout is refused (it cannot be encoded); an import is taken only once saved.

#include "model/LauchpadItemManager.h"


#include <QDir>
#include <QFileInfo>

namespace quill {

namespace {

QString standardizedPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool isAppWithKey(const LauchpadItem& item, const QString& key)
{
    const auto* app = item.appInfo();
    return app && canonicalText(app->bundleID) == key;
}

} // namespace

void LauchpadItemManager::updateRootPages(std::vector<LauchpadItem> pages)
{
    std::vector<LauchpadItem> edited = accepted(removingHiddenApps(hiddenBundleIDs(m_hiddenApps), std::move(pages)));
    auto snapshot = makeSnapshot(edited, m_hiddenApps, true);
    assign(std::move(edited), m_hiddenApps, std::move(snapshot));
    postRootPagesDidChange();
}

void LauchpadItemManager::hideApp(const LauchpadItem& item)
{
    const auto* app = item.appInfo();
    if (!app)
        return;
    const QString key = canonicalText(app->bundleID);
    std::vector<LauchpadItem> hidden;
    for (const LauchpadItem& entry : m_hiddenApps) {
        if (!isAppWithKey(entry, key))
            hidden.push_back(entry);
    }
    hidden.push_back(item);
    std::vector<LauchpadItem> pages = removingHiddenApps(hiddenBundleIDs(hidden), m_rootPages);

    takeSavedEdit(std::move(pages), std::move(hidden));
}

void LauchpadItemManager::unhideApp(const QString& bundleID)
{
    const QString key = canonicalText(bundleID);
    const auto first = std::find_if(m_hiddenApps.begin(), m_hiddenApps.end(),
                                    [&key](const LauchpadItem& entry) { return isAppWithKey(entry, key); });
    if (first == m_hiddenApps.end())
        return;
    const LauchpadItem unhidden = *first;
    // Every entry of the identifier goes: an earlier-format file may list an application twice, and leaving
    // one behind would keep it hidden after the user showed it.
    std::vector<LauchpadItem> hidden;
    for (const LauchpadItem& entry : m_hiddenApps) {
        if (!isAppWithKey(entry, key))
            hidden.push_back(entry);
    }
    std::vector<LauchpadItem> pages = m_rootPages;
    if (!layoutContainsApp(bundleID, pages))
        pages = appendingToLastPage(unhidden, std::move(pages));
    pages = removingHiddenApps(hiddenBundleIDs(hidden), std::move(pages));

    takeSavedEdit(std::move(pages), std::move(hidden));
}

void LauchpadItemManager::takeSavedEdit(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> hiddenApps)
{
    auto snapshot = makeSnapshot(rootPages, hiddenApps, true);
    try {
        write(snapshot);
    } catch (const StateFileError&) {
        // Shown as made, so kept: the failure is reported (saveFailure), and saves are tried again as for any edit.
    }
    assign(std::move(rootPages), std::move(hiddenApps), std::move(snapshot));
    postRootPagesDidChange();
    postHiddenAppsDidChange();
}

LauchpadItemManager::ImportedFrom LauchpadItemManager::importLayout(const std::optional<QString>& databasePath)
{
    const auto readDatabase = [this](const QString& path) {
        if (!m_env.readDatabase)
            throw MigrationError::openFailed(QStringLiteral("Database file not found"));
        return m_env.readDatabase(path);
    };
    std::vector<LauchpadItem> imported;
    ImportedFrom from = ImportedFrom::requestedDatabase;
    if (!databasePath) {
        const auto bundled = bundledDatabaseURL();
        if (!bundled)
            throw MigrationError::openFailed(QStringLiteral("Database file not found"));
        imported = readDatabase(*bundled);
        from = ImportedFrom::bundledDatabase;
    } else {
        try {
            imported = readDatabase(*databasePath);
        } catch (...) {
            const auto bundled = bundledDatabaseURL();
            if (!bundled || standardizedPath(*bundled) == standardizedPath(*databasePath))
                throw;
            imported = readDatabase(*bundled); // its error, if any, is the one reported
            from = ImportedFrom::bundledDatabase;
        }
    }

    const DiscoveredApps scan = m_env.discoverApps ? m_env.discoverApps() : DiscoveredApps{};
    std::vector<LauchpadItem> pages = mergeLayout(accepted(std::move(imported)), m_hiddenApps, scan);
    auto snapshot = makeSnapshot(pages, m_hiddenApps, true);
    write(snapshot);
    assign(std::move(pages), m_hiddenApps, std::move(snapshot));
    postRootPagesDidChange();
    return from;
}

} // namespace quill
