#pragma once

// A world for settings tests: a settings store over a settings file in a temporary folder, a layout store over a
// temporary folder (its shipped default database a fixture built there), a notification centre, a keyboard-shortcut
// service, alerts answered by a fake, the user's autostart entry in the test's own configuration folder, input
// access granted or revoked by the test, and virtual time.

#include "FakeAlertPresenter.h"
#include "LaunchpadDatabaseBuilder.h"

#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Dispatch.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsServices.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace quill::test {

// The default layout database of the world: two pages of applications.
inline const QString defaultLayoutOutline = QStringLiteral("root @ROOTPAGE\n"
                                                           "  page \"Page 1\"\n"
                                                           "    app com.example.mail \"Mail\"\n"
                                                           "    app com.example.maps \"Maps\"\n"
                                                           "  page \"Page 2\"\n"
                                                           "    app com.example.notes \"Notes\"\n");

struct SettingsWorld {
    QTemporaryDir dir;
    TestClock clock;
    UserDefaults defaults{settingsFolder() + QStringLiteral("/com.zentrova.Quillspan.plist")};
    ConfigurationManager configuration{defaults};
    NotificationCenter center;
    KeyboardShortcuts shortcuts{defaults};
    std::shared_ptr<FakeAlertPresenter> alerts = std::make_shared<FakeAlertPresenter>();
    bool trusted = true;
    bool failWrites = false;
    QList<QUrl> openedUrls;
    int updateChecks = 0;
    int handBacks = 0;
    QUrl home;
    std::unique_ptr<LauchpadItemManager> itemManager;

    SettingsWorld()
    {
        installDispatchClock(&clock);
        AccessibilityTrust::setTrustSourceForTesting([this] { return trusted; });
        QDir().mkpath(storage());
        LaunchpadDatabaseBuilder().outline(defaultLayoutOutline).write(defaultDatabase());
    }
    ~SettingsWorld()
    {
        AccessibilityTrust::setTrustSourceForTesting(nullptr);
        installDispatchClock(nullptr);
    }
    SettingsWorld(const SettingsWorld&) = delete;
    SettingsWorld& operator=(const SettingsWorld&) = delete;

    QString storage() const { return dir.path() + QStringLiteral("/storage"); }
    QString settingsFolder() const { return dir.path() + QStringLiteral("/settings"); }
    QString defaultDatabase() const { return dir.path() + QStringLiteral("/bundle/db-en"); }

    // The layout store, made on first use from the state file (when one was written) or the default database.
    LauchpadItemManager& store()
    {
        if (!itemManager)
            itemManager = std::make_unique<LauchpadItemManager>(environment());
        return *itemManager;
    }

    // The application item of a bundle identifier on the store's root pages.
    const LauchpadItem* appOnPages(const QString& bundleID)
    {
        for (const LauchpadItem& page : store().rootPages()) {
            for (const LauchpadItem& item : *page.children()) {
                if (item.appInfo() && item.appInfo()->bundleID == bundleID)
                    return &item;
            }
        }
        return nullptr;
    }

    // The bundle identifiers (else the ids) of a root page's items.
    static QStringList appsOnPage(const LauchpadItem& page)
    {
        QStringList ids;
        for (const LauchpadItem& item : *page.children())
            ids << (item.appInfo() ? item.appInfo()->bundleID : item.id());
        return ids;
    }

    LauchpadItemManager::Environment environment()
    {
        LauchpadItemManager::Environment env;
        env.storageDirectory = storage();
        env.preferredLanguages = {QStringLiteral("en")};
        env.resourcePath = [this](const QString& name) {
            return name == QLatin1String("db-en") && QFile::exists(defaultDatabase()) ? defaultDatabase() : QString();
        };
        env.systemDatabaseLocation = [] { return std::optional<QString>(); };
        env.readDatabase = [](const QString& path) { return readLaunchpadDatabase(path); };
        env.discoverApps = [] { return DiscoveredApps{}; };
        env.writeFile = [this](const QString& path, const QByteArray& bytes) {
            if (failWrites)
                throw LauchpadItemManager::StateFileError(QStringLiteral("Could not write \"%1\": read-only").arg(path));
            writeFileAtomically(path, bytes);
        };
        env.notificationCenter = &center;
        env.printLine = [](const QString&) {};
        return env;
    }

    SettingsServices services()
    {
        SettingsServices services;
        services.itemManager = [this]() -> LauchpadItemManager& { return store(); };
        services.notificationCenter = &center;
        services.keyboardShortcuts = &shortcuts;
        services.loginItem = std::make_shared<LoginItem>(LoginItem::standardEntryPath(),
                                                         QStringLiteral("/opt/quillspan/bin/quillspan"));
        services.alerts = alerts;
        services.openUrl = [this](const QUrl& url) {
            openedUrls << url;
            return true;
        };
        services.checkForUpdates = [this] { ++updateChecks; };
        services.homeURL = [this] { return home; };
        services.restorePreviousApplicationFocus = [this] { ++handBacks; };
        services.infoDictionary = {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.3.4")},
                                   {QStringLiteral("CFBundleVersion"), QStringLiteral("567")}};
        services.applicationName = QStringLiteral("VarkoQuillspan");
        return services;
    }
};

} // namespace quill::test
