/*
 * Implements the Layout pane: a pop-up of grid presets kept in step with the configuration's rows
 * and columns, and Reset and Import buttons that each act only after a confirmation. Choosing a
 * preset writes both settings, and a subscription to each setting selects the matching preset
 * again on the main queue. A confirmed operation calls the item manager, posts
 * LaunchpadLayoutDidReset only if it succeeded, and reports the outcome in an Ok alert; any
 * std::exception becomes a critical alert worded by describe.
 */
#include "settings/LayoutSettingsViewController.h"

#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Alert.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

namespace quill {

namespace {

// A MigrationError's own description is preferred; any other exception gives its what() text, read
// as UTF-8.
QString describe(const std::exception& error)
{
    if (const auto* migration = dynamic_cast<const MigrationError*>(&error))
        return migration->errorDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

const std::array<LayoutSettingsViewController::LayoutOption, 20>& LayoutSettingsViewController::layoutOptions()
{
    // Built on the first call and reused after. Rows vary slowest, so with four column counts per
    // row count the second row count starts at tag 4; each title reads "rows x columns", such as
    // "7 x 8". list.at throws std::out_of_range if the ranges give more than 20 entries.
    static const auto options = [] {
        std::array<LayoutOption, 20> list;
        std::size_t index = 0;
        for (int rows = int(ConfigurationManager::minimumRows); rows <= int(ConfigurationManager::maximumRows); ++rows)
            for (int columns = int(ConfigurationManager::minimumColumns);
                 columns <= int(ConfigurationManager::maximumColumns); ++columns)
                list.at(index++) = {double(rows), double(columns), QStringLiteral("%1 x %2").arg(rows).arg(columns)};
        return list;
    }();
    return options;
}

// Linear search with exact double comparison, so a size that is not in the table gives -1.
int LayoutSettingsViewController::tagOfLayout(double rows, double columns)
{
    const auto& options = layoutOptions();
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options.at(index).rows == rows && options.at(index).columns == columns)
            return int(index);
    }
    return -1;
}

LayoutSettingsViewController::LayoutSettingsViewController(ConfigurationManager& configManager,
                                                           SettingsServices services, QWidget* parent)
    : SettingsPane(parent), m_configManager(configManager), m_services(std::move(services))
{
    m_layoutPopup = new QComboBox;
    m_layoutPopup->setObjectName(QStringLiteral("layoutPopup"));
    QFont popupFont = m_layoutPopup->font();
    popupFont.setPixelSize(12);
    m_layoutPopup->setFont(popupFont);
    const auto& options = layoutOptions();
    // Each item's data is its tag, so the handler reads the tag from itemData and not from the row
    // index.
    for (std::size_t index = 0; index < options.size(); ++index)
        m_layoutPopup->addItem(options.at(index).title, int(index));
    // No preset is selected until a configuration value selects one.
    m_layoutPopup->setCurrentIndex(-1);
    // activated fires only on a user's choice, not on setCurrentIndex, so selecting the stored
    // layout never writes it back.
    connect(m_layoutPopup, &QComboBox::activated, this,
            [this](int index) { layoutOptionChanged(index < 0 ? -1 : m_layoutPopup->itemData(index).toInt()); });

    QAbstractButton* reset = makePushButton(LocalizedStrings::reset(), 12);
    reset->setObjectName(QStringLiteral("resetButton"));
    connect(reset, &QAbstractButton::clicked, this, &LayoutSettingsViewController::resetLayout);
    QAbstractButton* import = makePushButton(LocalizedStrings::importButton(), 12);
    import->setObjectName(QStringLiteral("importButton"));
    connect(import, &QAbstractButton::clicked, this, &LayoutSettingsViewController::importSystemLayout);

    QVBoxLayout* stack = makeMainStack(this);
    stack->addWidget(makeSectionTitle(LocalizedStrings::layout()));
    stack->addWidget(makeFormContainer({
        makeFormRow(LocalizedStrings::selectLayout(), m_layoutPopup),
        makeFormRow(LocalizedStrings::resetDescription(), reset),
        makeFormRow(LocalizedStrings::importDescription(), import),
    }));
    stack->addStretch();

    // Subscribed last, once m_layoutPopup exists, because the callbacks use it.
    bindConfiguration();
}

void LayoutSettingsViewController::bindConfiguration()
{
    // Either setting's change brings the latest pair, read from the main queue once both changes are made.
    const auto follow = [this](double) {
        // The QPointer drops the queued read if the pane is gone before the queue runs it. Read at
        // once, a move from 5 x 6 to 6 x 8 would look up 6 x 6 between the two assignments.
        DispatchQueue::main().async([pane = QPointer(this)] {
            if (pane)
                pane->selectCurrentLayoutOption(pane->m_configManager.rows.value(),
                                                pane->m_configManager.columns.value());
        });
    };
    // One preset choice queues two reads; both see the same final pair and select the same item.
    m_cancellables.push_back(m_configManager.rows.subscribe(follow));
    m_cancellables.push_back(m_configManager.columns.subscribe(follow));
}

void LayoutSettingsViewController::selectCurrentLayoutOption(double rows, double columns)
{
    // findData(-1) finds no item because tags start at 0, so a size not in the table leaves
    // nothing selected.
    m_layoutPopup->setCurrentIndex(m_layoutPopup->findData(tagOfLayout(rows, columns)));
}

void LayoutSettingsViewController::layoutOptionChanged(int tag)
{
    const auto& options = layoutOptions();
    // Rejects tags outside the table, including the -1 the pop-up handler passes for no item.
    if (tag < 0 || tag >= int(options.size()))
        return;
    const LayoutOption& option = options.at(std::size_t(tag));
    m_configManager.rows.assign(option.rows);
    m_configManager.columns.assign(option.columns);
}

void LayoutSettingsViewController::resetLayout()
{
    confirmThen({Alert::Style::warning, LocalizedStrings::resetLayout(), LocalizedStrings::resetLayoutMessage(),
                 {LocalizedStrings::resetConfirm(), LocalizedStrings::cancel()}},
                &LayoutSettingsViewController::performReset);
}

void LayoutSettingsViewController::importSystemLayout()
{
    confirmThen({Alert::Style::warning, LocalizedStrings::importMacOSLayout(), LocalizedStrings::importLayoutMessage(),
                 {LocalizedStrings::importConfirm(), LocalizedStrings::cancel()}},
                &LayoutSettingsViewController::performImport);
}

void LayoutSettingsViewController::confirmThen(const Alert& confirmation,
                                               void (LayoutSettingsViewController::*action)())
{
    // If the pane is destroyed before the alert is answered, the action is skipped. Answer 0 is
    // the first button, the confirm title in both callers; Cancel or any other answer does
    // nothing.
    QPointer<LayoutSettingsViewController> self(this);
    m_services.alerts->show(confirmation, window(), [self, action](int answer) {
        if (self && answer == 0)
            (self.data()->*action)();
    });
}

void LayoutSettingsViewController::performReset()
{
    try {
        // Called without a database; any std::exception it throws is reported and stops before the
        // notification.
        m_services.itemManager().importLayout();
    } catch (const std::exception& error) {
        showOkAlert(*m_services.alerts, window(), Alert::Style::critical, LocalizedStrings::resetFailed(),
                    describe(error));
        return;
    }
    // Posted before the report, so observers hear of the new layout before the alert is shown.
    m_services.notificationCenter->post(LaunchpadLayoutDidReset);
    showOkAlert(*m_services.alerts, window(), Alert::Style::informational, LocalizedStrings::resetSuccessful(),
                LocalizedStrings::layoutReinitialized());
}

void LayoutSettingsViewController::performImport()
{
    // Value-initialised because only the try block assigns it; the catch returns, so this default
    // is never read.
    LauchpadItemManager::ImportedFrom from{};
    try {
        const std::optional<QString> database = LauchpadItemManager::systemLaunchpadDatabaseURL();
        // A missing system database is raised as a MigrationError, so it takes the same critical
        // alert as a failed import.
        if (!database)
            throw MigrationError::openFailed(QStringLiteral("Database file not found"));
        from = m_services.itemManager().importLayout(database);
    } catch (const std::exception& error) {
        showOkAlert(*m_services.alerts, window(), Alert::Style::critical, LocalizedStrings::importFailed(),
                    describe(error));
        return;
    }
    m_services.notificationCenter->post(LaunchpadLayoutDidReset);
    // The layout was replaced either way, but by the system's only when its database could be read.
    if (from == LauchpadItemManager::ImportedFrom::bundledDatabase)
        showOkAlert(*m_services.alerts, window(), Alert::Style::informational, LocalizedStrings::defaultLayoutUsed(),
                    LocalizedStrings::systemDatabaseUnreadable());
    else
        showOkAlert(*m_services.alerts, window(), Alert::Style::informational, LocalizedStrings::importSuccessful(),
                    LocalizedStrings::layoutImportedFromSystem());
}

} // namespace quill
