/*
 * Builds one top-level settings window: a splitter with the sidebar on one side and, on the other,
 * the save-failure banner over a stacked widget of panes. The sidebar's onSelection calls
 * showSection. showSection makes a pane on first use, stores it in m_panes by section index, adds
 * it to the stack and keeps the sidebar row in step. Closing keeps the object and schedules the
 * services' focus hand-back.
 */
#include "settings/SettingsWindowController.h"

#include "model/ConfigurationManager.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/ui/WindowManagerHints.h"
#include "platform/ui/WindowPlacement.h"
#include "settings/AboutSettingsViewController.h"
#include "settings/GeneralSettingsViewController.h"
#include "settings/HiddenAppsSettingsViewController.h"
#include "settings/KeyboardShortcutsSettingsViewController.h"
#include "settings/LayoutSettingsViewController.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSaveFailureBanner.h"
#include "settings/SettingsSidebar.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quill {

SettingsWindowController::SettingsWindowController(ConfigurationManager& configManager, SettingsServices services)
    : QWidget(nullptr), m_configManager(configManager), m_services(std::move(services))
{
    // Closing only hides the window, so its panes and state survive until it is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(LocalizedStrings::settings());
    setMinimumSize(700, 600);
    setMaximumSize(1200, 900);

    m_sidebar = new SettingsSidebar;
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setMaximumWidth(240);
    m_contentHost = new QStackedWidget;
    // While the settings cannot be saved, whatever pane shows, the banner above it says so.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The banner is made here and owned by the content widget; nothing else holds it.
    column->addWidget(new SettingsSaveFailureBanner(m_configManager));
    column->addWidget(m_contentHost, 1);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(content);
    m_splitter->setStretchFactor(1, 1);
    // 200 + 500 matches the 700 px minimum width.
    m_splitter->setSizes({200, 500});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // A QPointer, so a selection arriving after the window is gone does nothing.
    m_sidebar->onSelection = [window = QPointer(this)](SettingsSection section) {
        if (window)
            window->showSection(section);
    };
    showSection(SettingsSection::general);

    fitWindowIntoScreen(*this, QSize(700, 600));
}

SettingsWindowController::~SettingsWindowController() = default;

QString SettingsWindowController::title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return LocalizedStrings::general();
    case SettingsSection::layout: return LocalizedStrings::layout();
    case SettingsSection::hiddenApps: return LocalizedStrings::hiddenApps();
    case SettingsSection::keyboardShortcuts: return LocalizedStrings::shortcuts();
    // about breaks out so every path, including an out-of-range value, reaches a return.
    case SettingsSection::about: break;
    }
    return LocalizedStrings::about();
}

void SettingsWindowController::showWindow()
{
    // A window minimised by the user comes back (with the alert on it, which the window manager restores with it).
    showRestored(*this);
    raise();
    activateWindow();
}

void SettingsWindowController::showSection(SettingsSection section)
{
    // A reference into m_panes, so assigning the new pane also caches it.
    QWidget*& pane = m_panes.at(std::size_t(section));
    if (!pane) {
        pane = makePane(section);
        m_contentHost->addWidget(pane);
    }
    m_currentSection = section;
    m_sidebar->select(section);
    if (m_contentHost->currentWidget() != pane)
        m_contentHost->setCurrentWidget(pane);
}

QWidget* SettingsWindowController::makePane(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return new GeneralSettingsViewController(m_configManager, m_services);
    case SettingsSection::layout: return new LayoutSettingsViewController(m_configManager, m_services);
    case SettingsSection::hiddenApps:
        // The only place itemManager is called, so the layout store is first reached when the
        // Hidden Apps pane is made.
        return new HiddenAppsSettingsViewController(m_configManager, m_services.itemManager(), m_services);
    case SettingsSection::keyboardShortcuts:
        return new KeyboardShortcutsSettingsViewController(*m_services.keyboardShortcuts);
    case SettingsSection::about: break;
    }
    return new AboutSettingsViewController(m_services);
}

void SettingsWindowController::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Captures a copy of the callback, not this, and skips an empty callback.
    DispatchQueue::main().asyncAfter(focusHandBackDelay, [restore = m_services.restorePreviousApplicationFocus] {
        if (restore)
            restore();
    });
}

} // namespace quill
