// Creation of the store: the environment, the shared instance and the load chain.

#include "model/LauchpadItemManager.h"

#include "model/LayoutJson.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QLocale>

#include <thread>
#include <utility>

namespace quill {

LauchpadItemManager::Environment LauchpadItemManager::Environment::standard()
{
    Environment env;
    // Qt names the XDG data home even without one set; an empty answer (no home at all) falls back to the
    // XDG default below the home folder rather than to a folder at the file system's root.
    QString support = Paths::applicationSupport();
    if (support.isEmpty())
        support = QDir::homePath() + QStringLiteral("/.local/share");
    env.storageDirectory = support + QStringLiteral("/Quillspan");
    env.preferredLanguages = quill::preferredLanguages();
    env.resourcePath = [](const QString& name) { return Bundle::main().pathForResource(name); };
    env.systemDatabaseLocation = [] { return systemLaunchpadDatabaseURL(); };
    env.readDatabase = [](const QString& path) { return readLaunchpadDatabase(path); };
    env.discoverApps = [] { return quill::discoverInstalledApps(DiscoveryOptions::standard(), &DiscoveryCache::shared()); };
    env.writeFile = writeFileAtomically;
    env.notificationCenter = &NotificationCenter::defaultCenter();
    env.printLine = debugLine;
    env.printError = errorLine;
    return env;
}

QString LauchpadItemManager::sourceName(Source source)
{
    switch (source) {
    case Source::savedState: return QStringLiteral("saved state");
    case Source::savedFile: return QStringLiteral("saved file");
    case Source::nativeDatabase: return QStringLiteral("macOS native database + apps");
    case Source::bundledDatabase: return QStringLiteral("database + apps");
    case Source::appsOnly: break;
    }
    return QStringLiteral("apps only");
}

LauchpadItemManager& LauchpadItemManager::shared()
{
    static std::atomic<LauchpadItemManager*> ready{nullptr};
    static std::atomic<LauchpadItemManager*> loading{nullptr};
    static std::atomic<std::thread::id> loader{};
    static std::mutex creation;

    if (auto* store = ready.load(std::memory_order_acquire))
        return *store;
    // An observer of a notification that the load posts may ask for the store: it gets the store being made
    // rather than waiting for a creation that waits for it.
    if (loader.load() == std::this_thread::get_id())
        return *loading.load();
    std::lock_guard lock(creation);
    if (auto* store = ready.load(std::memory_order_acquire))
        return *store;
    // Lives as long as the process; destroying it at exit would race the last saves of the application.
    auto* store = new LauchpadItemManager(Environment::standard(), DeferLoad{});
    loading.store(store);
    loader.store(std::this_thread::get_id());
    store->load();
    ready.store(store, std::memory_order_release);
    loader.store(std::thread::id());
    return *store;
}

LauchpadItemManager::LauchpadItemManager(Environment environment, DeferLoad)
    : m_env(std::move(environment)),
      m_lifeToken(std::make_shared<LifeToken>(LifeToken{this}))
{
    m_writer = std::make_shared<StateWriter>(
        [this, writeFile = m_env.writeFile ? m_env.writeFile : writeFileAtomically](const QString& path,
                                                                                    const QByteArray& bytes) {
            writeFile(path, bytes);
            // What the state file holds now, as the store wrote it.
            m_stateOnDisk = StateOnDisk{OutsideFile::identityOf(path), std::exchange(m_writing, nullptr)};
            m_layoutOwed = false;
            m_firstLook.reset();
        },
        [weak = std::weak_ptr<LifeToken>(m_lifeToken)](const std::optional<QString>& failure, bool failedToWrite) {
            // Posted from the writer's one thread, so the main thread takes the outcomes in the order they came.
            DispatchQueue::main().async([weak, failure, failedToWrite] {
                if (const auto token = weak.lock())
                    token->store->setSaveFailure(failure, failedToWrite);
            });
        });
    if (!m_env.notificationCenter)
        m_env.notificationCenter = &NotificationCenter::defaultCenter();
    if (!m_env.printLine)
        m_env.printLine = debugLine;
    if (!m_env.printError)
        m_env.printError = errorLine;
    m_snapshot = makeSnapshot({}, {});
}

LauchpadItemManager::LauchpadItemManager(Environment environment) : LauchpadItemManager(std::move(environment), DeferLoad{})
{
    load();
}

LauchpadItemManager::~LauchpadItemManager()
{
    if (m_pendingRefresh)
        m_pendingRefresh->cancel();
}

QString LauchpadItemManager::preferredLanguageCode(const QStringList& preferredLanguages)
{
    if (preferredLanguages.isEmpty())
        return QStringLiteral("en");
    const QLocale::Language language = QLocale(preferredLanguages.first()).language();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return QStringLiteral("en");
    return QLocale::languageToCode(language);
}

std::optional<QString> LauchpadItemManager::bundledDatabaseURL() const
{
    const QString name = preferredLanguageCode(m_env.preferredLanguages) == QLatin1String("zh")
                             ? QStringLiteral("db")
                             : QStringLiteral("db-en");
    const QString path = m_env.resourcePath ? m_env.resourcePath(name) : QString();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void LauchpadItemManager::load()
{
    std::vector<LauchpadItem> rootPages;
    std::vector<LauchpadItem> hiddenApps;
    const auto storageFile = [this](const char* name) {
        return storageDirectoryURL() + QLatin1Char('/') + QLatin1String(name);
    };
    // Each source that cannot be read falls through to the next; loading as a whole never fails.
    const auto decodeFile = [](const QString& path, auto decode) -> bool {
        const auto bytes = OutsideFile::read(path, OutsideFile::Kind::layout);
        if (!bytes)
            return false;
        try {
            decode(*bytes);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto readDatabase = [this](const std::optional<QString>& path) -> std::optional<std::vector<LauchpadItem>> {
        if (!path || !m_env.readDatabase)
            return std::nullopt;
        try {
            return m_env.readDatabase(*path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };

    removeInterruptedSaves();
    const QString statePath = storageFile("launchpad_state.json");
    const OutsideFile::ReadOutcome stateFile = OutsideFile::readTelling(statePath, OutsideFile::Kind::layout);
    std::optional<SavedState> saved = stateFile.bytes ? decodedState(*stateFile.bytes) : std::nullopt;
    if (saved) {
        m_stateOnDisk = StateOnDisk{stateFile.identity, std::make_shared<const SavedState>(*saved)};
        rootPages = std::move(saved->rootPages);
        hiddenApps = std::move(saved->hiddenApps);
        m_source = Source::savedState;
    } else {
        // Not written over before a save has kept it aside, or, when it could not be read now (another owner's
        // permissions, an I/O error), at all: it may hold the user's layout, read again at the next start.
        if (stateFile.failure == OutsideFile::ReadOutcome::Failure::unreadable)
            m_env.printError(unreadableStateFile(statePath, stateFile.reason)
                             + QStringLiteral(". It stays as it is, and the layout is not saved over it."));
        decodeFile(storageFile("hidden_apps.json"), [&](const QByteArray& bytes) {
            hiddenApps = LayoutJson::readDocument(bytes);
        });
        if (decodeFile(storageFile("launchpad_data.json"), [&](const QByteArray& bytes) {
                rootPages = LayoutJson::readDocument(bytes);
            })) {
            m_source = Source::savedFile;
        } else if (auto pages = readDatabase(systemDatabaseLocation())) {
            rootPages = std::move(*pages);
            m_source = Source::nativeDatabase;
        } else if (auto pages = readDatabase(bundledDatabaseURL())) {
            rootPages = std::move(*pages);
            m_source = Source::bundledDatabase;
        } else {
            m_source = Source::appsOnly;
        }
    }

    const bool repeated = takeIn({std::move(rootPages), std::move(hiddenApps)});

    // A state file that repeated an item is replaced at once, so the file never holds what the store refused.
    if (m_source == Source::savedFile || (m_source == Source::savedState && repeated)) {
        trySave();
    } else if (m_source != Source::savedState) {
        applyDiscoveredApps(discoverInstalledApps());
        trySave();
    }
    m_env.printLine(QStringLiteral("LauchpadItemManager initialized from: ") + sourceName(m_source));
}

bool LauchpadItemManager::takeIn(SavedState state)
{
    bool repeated = false;
    std::vector<LauchpadItem> visible =
        accepted(removingHiddenApps(hiddenBundleIDs(state.hiddenApps), std::move(state.rootPages)), &repeated);
    assign(std::move(visible), std::move(state.hiddenApps));
    return repeated;
}

std::optional<QString> LauchpadItemManager::systemDatabaseLocation() const
{
    if (!m_env.systemDatabaseLocation)
        return std::nullopt;
    try {
        return m_env.systemDatabaseLocation();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void LauchpadItemManager::trySave()
{
    try {
        saveCurrentState();
    } catch (const std::exception&) {
        // The layout stays in memory; the next save of any kind tries again.
    }
}

void LauchpadItemManager::assign(std::vector<LauchpadItem> rootPages, std::vector<LauchpadItem> hiddenApps,
                                 std::shared_ptr<const Snapshot> snapshot)
{
    if (!snapshot)
        snapshot = makeSnapshot(rootPages, hiddenApps);
    m_rootPages = std::move(rootPages);
    m_hiddenApps = std::move(hiddenApps);
    m_byID.reset();
    m_userEdits = snapshot->userEdits;
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(snapshot);
}

void LauchpadItemManager::post(const QString& name)
{
    NotificationCenter* center = m_env.notificationCenter;
    const void* sender = this;
    if (DispatchQueue::main().isCurrent())
        center->post(name, sender);
    else
        DispatchQueue::main().async([center, name, sender] { center->post(name, sender); });
}

void LauchpadItemManager::setSaveFailure(std::optional<QString> failure, bool failedToWrite)
{
    if (failure == m_saveFailure && failedToWrite == m_saveFailedToWrite)
        return;
    m_saveFailure = std::move(failure);
    m_saveFailedToWrite = failedToWrite;
    post(LaunchpadSaveStatusDidChange);
}

void LauchpadItemManager::postRootPagesDidChange() { post(LaunchpadRootPagesDidChange); }
void LauchpadItemManager::postHiddenAppsDidChange() { post(LaunchpadHiddenAppsDidChange); }

} // namespace quill
