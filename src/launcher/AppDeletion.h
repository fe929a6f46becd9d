#pragma once

// Deleting an application from its context menu: the refusals (not found, not verified, in a system location),
// the confirmation, the removal of the bundle (as the administrator when the user may not remove it), the
// layout's rescan and save, and the alerts of each failure. Launcher input is ignored from the removal's start
// until the layout is saved. It owns the input blocker; the launcher answers through `AppDeletionHost`. The rules
// on plain values (refusals, the privileged removal's arguments and outcome) live in AppRemoval.

#include "launcher/AppRemoval.h"
#include "platform/ui/Alert.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quill {

class LauchpadItem;
class LocalEventMonitor;
class MainWindowControllerInterface;
class ShownLayout;

class AppDeletionHost {
public:
    virtual ~AppDeletionHost() = default;
    // The launcher window when it is shown: the host of the deletion's sheets.
    virtual QWidget* visibleLauncherWindow() const = 0;
    // The owner of the launcher window, if any: it must not hide the launcher while the password is asked for.
    virtual MainWindowControllerInterface* mainWindowController() const = 0;
    // The layout without the application was saved: the grid shows it before input comes back.
    virtual void showLayoutAfterDeletion() = 0;
};

class AppDeletion : public QObject {
    Q_OBJECT

public:
    // `alerts` null: dialogs.
    AppDeletion(AppDeletionHost& host, ShownLayout& shownLayout, std::shared_ptr<AlertPresenter> alerts,
                AppRemovalTools tools);
    ~AppDeletion() override;

    // Delete in an application's context menu: refuses, with one alert, an application that is not found, not
    // verified or in a system location; else asks for confirmation (a sheet on the visible launcher window, ended as
    // Cancel when that window hides; else an alert standing alone) and deletes when the user agrees. Nothing for a
    // folder.
    void confirmDeleteApp(const LauchpadItem& item);
    // Checks the bundle at `bundlePath` again, removes it (as the administrator when the user may not), then
    // scans, merges and saves; launcher input is ignored until that is done. One alert per failure; a cancelled
    // password prompt ends silently.
    void performDeleteApp(const QString& bundlePath, const QString& bundleID, const QString& name);
    // True from the removal's start until the layout is updated and saved.
    bool isDeletingApp() const { return m_deleteInputBlocker != nullptr; }

private:
    AlertPresenter& alerts();
    void showInfoAlert(const QString& title, const QString& message, Alert::Style style);
    void handleDeleteConfirmation(int answer, const QString& bundlePath, const QString& bundleID,
                                  const QString& name);
    void removeAppBundle(const QString& bundlePath, std::function<void(std::optional<DeleteAppError>)> completion);
    void deleteWithAdministratorPrivileges(const QString& bundlePath,
                                           std::function<void(std::optional<DeleteAppError>)> completion);
    void finishDeleteApp(const std::optional<DeleteAppError>& error, const QString& name);
    void endDeleteInputBlock();

    AppDeletionHost& m_host;
    ShownLayout& m_shownLayout;
    std::shared_ptr<AlertPresenter> m_alerts;
    AppRemovalTools m_tools;
    // Swallows launcher input while an application is being deleted.
    std::unique_ptr<LocalEventMonitor> m_deleteInputBlocker;
};

} // namespace quill
