#include "launcher/AppDeletion.h"

#include "launcher/DeleteConfirmBanner.h"
#include "launcher/Launching.h"
#include "launcher/MainWindowControllerInterface.h"
#include "launcher/ShownLayout.h"
#include "model/LauchpadItemManager.h"
#include "model/LocalizedStrings.h"
#include "platform/NativePath.h"
#include "platform/UserDefaults.h"
#include "platform/ui/LocalEventMonitor.h"
#include "platform/ui/Workspace.h"
#include "views/WeakDelegate.h"

#include <QDir>
#include <QEvent>
#include <QPointer>

#include <exception>

namespace quill {

namespace {

QString nameOf(const LauchpadItem& item, const LauchpadItem::AppInfo& app)
{
    return item.title() ? *item.title() : app.bundleID;
}

// Lowers the deactivation suppression when the privileged removal ends, whichever way (its completion may also be
// dropped unrun when the controller goes away first).
struct SuppressionRelease {
    WeakDelegate<MainWindowControllerInterface> windowController;
    ~SuppressionRelease()
    {
        if (MainWindowControllerInterface* controller = windowController.get())
            controller->releaseDeactivationSuppression();
    }
};

} // namespace

AppDeletion::AppDeletion(AppDeletionHost& host, ShownLayout& shownLayout, std::shared_ptr<AlertPresenter> alerts,
                         AppRemovalTools tools)
    : m_host(host), m_shownLayout(shownLayout), m_alerts(std::move(alerts)), m_tools(std::move(tools))
{
}

AppDeletion::~AppDeletion() = default;

AlertPresenter& AppDeletion::alerts()
{
    if (!m_alerts)
        m_alerts = std::make_shared<DialogAlertPresenter>();
    return *m_alerts;
}

// An alert with one "Ok" button, as a sheet on the visible launcher window, else standing alone.
void AppDeletion::showInfoAlert(const QString& title, const QString& message, Alert::Style style)
{
    alerts().show({style, title, message, {LocalizedStrings::ok()}, {}}, m_host.visibleLauncherWindow(), {});
}

void AppDeletion::confirmDeleteApp(const LauchpadItem& item)
{
    const LauchpadItem::AppInfo* app = item.appInfo();
    if (!app)
        return;
    const QString name = nameOf(item, *app);
    const std::optional<QString> location = applicationLocation(*app, Workspace::shared());
    if (const auto refusal = deleteRefusal(location, app->bundleID)) {
        switch (*refusal) {
        case DeleteRefusal::notFound:
            showInfoAlert(LocalizedStrings::appNotFound(), LocalizedStrings::appCouldNotBeLocated(),
                          Alert::Style::warning);
            break;
        case DeleteRefusal::notVerified:
            showInfoAlert(LocalizedStrings::deleteFailed(), LocalizedStrings::appCouldNotBeVerified(),
                          Alert::Style::warning);
            break;
        case DeleteRefusal::systemApp:
            showInfoAlert(LocalizedStrings::systemAppNotSupported(), LocalizedStrings::systemAppsCannotBeDeleted(),
                          Alert::Style::warning);
            break;
        }
        return;
    }

    // The bundle-id lookup may have found another copy than the one the user thinks of: the path says which one
    // goes.
    const QString path = QDir::cleanPath(*location);
    Alert confirmation{Alert::Style::warning, LocalizedStrings::format(LocalizedStrings::deleteAppQuestion(), {name}),
                       LocalizedStrings::deleteAppWarning() + QStringLiteral("\n\n") + NativePath::forDisplay(path),
                       {LocalizedStrings::deleteItem(), LocalizedStrings::cancel()},
                       {}};
    QPointer<AppDeletion> weak(this);
    confirmation.makeAccessoryView = [weak](const std::function<void(int)>& endAlert) -> QWidget* {
        // The promotion's Open ends the confirmation as Cancel, so nothing is deleted.
        auto cancelDeleteForPromotion = [weak, endAlert] {
            if (weak)
                endAlert(1);
        };
        return makeDeleteConfirmBanner(UserDefaults::standard(), cancelDeleteForPromotion,
                                       [] { markDeleteConfirmBannerDismissed(UserDefaults::standard()); });
    };
    auto answered = [weak, path, bundleID = app->bundleID, name](int answer) {
        if (weak)
            weak->handleDeleteConfirmation(answer, path, bundleID, name);
    };
    // A sheet on the launcher ends as Cancel when the launcher hides: a confirmation hidden under the launcher shown
    // again would block it, and one that outlived the launcher could delete what the user no longer looks at.
    alerts().show(confirmation, m_host.visibleLauncherWindow(), answered);
}

void AppDeletion::handleDeleteConfirmation(int answer, const QString& bundlePath, const QString& bundleID,
                                           const QString& name)
{
    if (answer == 0)
        performDeleteApp(bundlePath, bundleID, name);
}

void AppDeletion::performDeleteApp(const QString& bundlePath, const QString& bundleID, const QString& name)
{
    if (isDeletingApp())
        return;
    // The bundle may have changed while the confirmation was open: check the very path that is removed (a link
    // put in its place is judged by where it leads, and only the link would go).
    if (const auto refusal = deleteRefusal(bundlePath, bundleID)) {
        if (*refusal == DeleteRefusal::systemApp)
            showInfoAlert(LocalizedStrings::systemAppNotSupported(), LocalizedStrings::systemAppsCannotBeDeleted(),
                          Alert::Style::warning);
        else
            showInfoAlert(LocalizedStrings::deleteFailed(), LocalizedStrings::appCouldNotBeVerified(),
                          Alert::Style::warning);
        return;
    }

    m_deleteInputBlocker = LocalEventMonitor::add(
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseMove,
         QEvent::Wheel, QEvent::KeyPress, QEvent::KeyRelease, QEvent::ShortcutOverride, QEvent::ContextMenu,
         QEvent::TouchBegin, QEvent::TouchUpdate, QEvent::TouchEnd, QEvent::NativeGesture},
        [](QObject*, QEvent*) { return true; });
    QPointer<AppDeletion> weak(this);
    removeAppBundle(bundlePath, [weak, name](std::optional<DeleteAppError> error) {
        if (weak)
            weak->finishDeleteApp(error, name);
    });
}

void AppDeletion::removeAppBundle(const QString& bundlePath,
                                  std::function<void(std::optional<DeleteAppError>)> completion)
{
    // Removing as the user stops at the first folder it may not change, after deleting whatever came before: when
    // that would happen, only the administrator's removal can do it whole.
    if (!m_tools.userMayRemoveTree(bundlePath)) {
        deleteWithAdministratorPrivileges(bundlePath, std::move(completion));
        return;
    }
    const std::error_code error = m_tools.removeTree(bundlePath);
    if (!error)
        completion(std::nullopt);
    else if (isPermissionError(error))
        deleteWithAdministratorPrivileges(bundlePath, std::move(completion));
    else
        completion(DeleteAppError{DeleteAppError::Kind::removalFailed, QString::fromLocal8Bit(error.message())});
}

void AppDeletion::deleteWithAdministratorPrivileges(
    const QString& bundlePath, std::function<void(std::optional<DeleteAppError>)> completion)
{
    // The password prompt takes the focus: the launcher must not hide meanwhile.
    auto release = std::make_shared<SuppressionRelease>();
    if (MainWindowControllerInterface* controller = m_host.mainWindowController()) {
        controller->raiseDeactivationSuppression();
        release->windowController = controller;
    }
    removeWithAdministratorPrivileges(bundlePath, m_tools, this,
                                      [release, completion = std::move(completion)](std::optional<DeleteAppError> error) mutable {
                                          release.reset();
                                          completion(error);
                                      });
}

void AppDeletion::finishDeleteApp(const std::optional<DeleteAppError>& error, const QString& name)
{
    if (error) {
        endDeleteInputBlock();
        if (const auto description = error->errorDescription())
            showInfoAlert(LocalizedStrings::deleteFailed(),
                          LocalizedStrings::format(LocalizedStrings::couldNotDeleteApp(), {name, *description}),
                          Alert::Style::critical);
        return;
    }
    m_shownLayout.rescanAndSave(this, [this, name](std::optional<QString> saveError) {
        // The application leaves the grid before input comes back.
        m_host.showLayoutAfterDeletion();
        endDeleteInputBlock();
        if (saveError)
            showInfoAlert(LocalizedStrings::layoutNotSaved(),
                          LocalizedStrings::format(LocalizedStrings::appDeletedLayoutNotSaved(), {name, *saveError}),
                          Alert::Style::warning);
    });
}

void AppDeletion::endDeleteInputBlock()
{
    m_deleteInputBlocker.reset();
}

} // namespace quill
