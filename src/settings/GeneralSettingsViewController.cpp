/*
 * Builds the General pane's controls and ties each one to a ConfigurationManager setting or to a
 * service in SettingsServices, then keeps both sides in step. When the user acts, the control
 * writes straight to the store. Store changes come back through the subscriptions made in
 * bindConfiguration; each is queued on the main queue, dropped if the pane is gone, and applied to
 * its control. The slider is moved with its signals blocked, so a value from the store is never
 * written back. Each accessibility permission row is recorded as it is made and hidden while the
 * process is trusted; trust is polled from showEvent until hideEvent.
 */
#include "settings/GeneralSettingsViewController.h"

#include "model/ConfigurationManager.h"
#include "model/LocalizedStrings.h"
#include "platform/AccessibilityTrust.h"
#include "platform/LoginItem.h"
#include "platform/Log.h"
#include "settings/HotCornerSelectionView.h"
#include "settings/SettingsSwitch.h"

#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// The address the "Open Settings" buttons ask openUrl to open.
const QUrl accessibilitySettingsURL(
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));

// The slider's range in points. A threshold in effect outside it pins the slider to the nearer
// end, but the label still shows the real number.
constexpr double minimumThreshold = 40;
constexpr double maximumThreshold = 400;

// The orange dot of a missing permission.
class StatusDot final : public QWidget {
public:
    StatusDot() { setFixedSize(10, 10); }

protected:
    // Fills the whole 10 by 10 widget with an antialiased disc in a fixed orange, with no outline.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 149, 0));
        painter.drawEllipse(QRectF(rect()));
    }
};

// Runs `apply` with the pane on the main queue, unless the pane is gone by then.
template <typename Pane, typename Apply>
void onMainQueue(Pane* pane, Apply apply)
{
    // The QPointer is captured instead of the raw pointer, so a block queued just before the pane
    // is destroyed finds null and does nothing.
    DispatchQueue::main().async([pane = QPointer<Pane>(pane), apply = std::move(apply)] {
        if (pane)
            apply(*pane);
    });
}

} // namespace

GeneralSettingsViewController::GeneralSettingsViewController(ConfigurationManager& configManager,
                                                             SettingsServices services, QWidget* parent)
    : SettingsPane(parent), m_configManager(configManager), m_services(std::move(services))
{
    // buildInterface must run first, because the blocks queued by bindConfiguration's
    // subscriptions use the controls it creates.
    buildInterface();
    bindConfiguration();
}

// Invalidates the poll timer so it cannot tick into a destroyed pane; the QPointer in its callback
// guards this as well.
GeneralSettingsViewController::~GeneralSettingsViewController() { stopAccessibilityPolling(); }

QString GeneralSettingsViewController::thresholdText(double stored)
{
    // std::round sends halves away from zero, so 150.5 becomes "151 px".
    const double whole = std::round(pageGestureThresholdFromSetting(stored));
    return LocalizedStrings::format(LocalizedStrings::pixelsFormat(), {QString::number(whole, 'f', 0)});
}

void GeneralSettingsViewController::buildInterface()
{
    m_launchAtLoginToggle = new SettingsSwitch;
    m_launchAtLoginToggle->setObjectName(QStringLiteral("launchAtLoginToggle"));
    // Without a login-item service the switch starts off and its clicks do nothing.
    m_launchAtLoginToggle->setChecked(m_services.loginItem && m_services.loginItem->isEnabled());
    connect(m_launchAtLoginToggle, &SettingsSwitch::clicked, this, [this](bool on) {
        if (!m_services.loginItem)
            return;
        // setEnabled returns an error message on failure; the message is logged, not shown to the
        // user.
        if (const auto error = m_services.loginItem->setEnabled(on))
            systemLog(SystemLogPriority::Error, *error);
        // The switch shows what the entry now says, which is not what the user asked for when that failed.
        m_launchAtLoginToggle->setChecked(m_services.loginItem->isEnabled());
    });

    m_fullscreenToggle = new SettingsSwitch;
    m_fullscreenToggle->setObjectName(QStringLiteral("fullscreenToggle"));
    connect(m_fullscreenToggle, &SettingsSwitch::clicked, this,
            [this](bool on) { m_configManager.isLaunchpadFullscreen.assign(on); });

    m_thresholdSlider = new QSlider(Qt::Horizontal);
    m_thresholdSlider->setObjectName(QStringLiteral("pageGestureThresholdSlider"));
    // With sliderScale 11 the range is 440 to 4400. An arrow step is one point (11 units) and a
    // page step is ten points (110 units).
    m_thresholdSlider->setRange(int(minimumThreshold) * sliderScale, int(maximumThreshold) * sliderScale);
    m_thresholdSlider->setSingleStep(sliderScale);
    m_thresholdSlider->setPageStep(10 * sliderScale);
    m_thresholdSlider->setTickPosition(QSlider::TicksBelow);
    // (400 − 40) × 11 / 11 = 360 units between ticks. The 3960-unit range therefore splits into 11
    // intervals and twelve ticks, each about 32.7 points apart.
    m_thresholdSlider->setTickInterval(int(maximumThreshold - minimumThreshold) * sliderScale / 11);
    m_thresholdSlider->setFixedWidth(150);
    connect(m_thresholdSlider, &QSlider::valueChanged, this, [this](int value) {
        // Converts back to whole points: slider value 1655 is 150.45, which stores 150.
        m_configManager.pageGestureThreshold.assign(std::round(double(value) / sliderScale));
    });

    m_thresholdLabel = makeLabel({}, 11, QFont::Medium, TextLevel::secondary);
    m_thresholdLabel->setObjectName(QStringLiteral("pageGestureThresholdValueLabel"));
    QFont digits = m_thresholdLabel->font();
    // A monospace face, so every digit takes the same width inside the label's fixed 48 pixels.
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    m_thresholdLabel->setFont(digits);
    m_thresholdLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_thresholdLabel->setFixedWidth(48);
    // Sets the first slider position and label text from the stored value. The slider's connection
    // already exists, so the signal blocker inside is what keeps this from writing to the store.
    updatePageGestureThresholdControls();

    QWidget* thresholdControl = makeControlStack(8, {m_thresholdSlider, m_thresholdLabel});

    QAbstractButton* updates = makePushButton(LocalizedStrings::checkForUpdates(), 12);
    updates->setObjectName(QStringLiteral("checkForUpdatesButton"));
    connect(updates, &QAbstractButton::clicked, this, [this] {
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
    });

    FormContainer* general = makeFormContainer({
        makeFormRow(LocalizedStrings::launchAtLogin(), m_launchAtLoginToggle),
        makeFormRow(LocalizedStrings::launchInFullscreenMode(), m_fullscreenToggle),
        makeFormRow(LocalizedStrings::pageSwipeDistanceThreshold(), thresholdControl),
        makeFormRow(LocalizedStrings::checkForUpdates(), updates),
    });

    m_pinchPopup = new QComboBox;
    m_pinchPopup->setObjectName(QStringLiteral("pinchPopup"));
    QFont popupFont = m_pinchPopup->font();
    popupFont.setPixelSize(12);
    m_pinchPopup->setFont(popupFont);
    // Pairs each title with the finger count it stores as item data; 0 means disabled.
    const std::pair<const QString&, int> pinchItems[] = {
        {LocalizedStrings::disabled(), 0},
        {LocalizedStrings::threeFingers(), 3},
        {LocalizedStrings::fourFingers(), 4},
        {LocalizedStrings::fiveFingers(), 5},
    };
    for (const auto& [title, tag] : pinchItems)
        m_pinchPopup->addItem(title, tag);
    // activated fires for the user's choice, not for the setCurrentIndex calls made from the
    // store. An index below zero stores 0.
    connect(m_pinchPopup, &QComboBox::activated, this, [this](int index) {
        m_configManager.pinchFingerCount.assign(index < 0 ? 0 : m_pinchPopup->itemData(index).toInt());
    });
    // If no item matches the stored count, findData returns −1 and the popup shows no selection.
    m_pinchPopup->setCurrentIndex(m_pinchPopup->findData(qlonglong(m_configManager.pinchFingerCount.value())));

    FormContainer* pinch = makeFormContainer({
        makeFormRow(LocalizedStrings::pinchGesture(), m_pinchPopup),
        makeAccessibilityPermissionRow(),
    });
    // Must come right after the box is made. It pairs the last recorded permission row with the
    // box's last row, so each permission row has to be the last row of its box.
    recordPermissionRow(pinch);

    m_hotCornerSelector = new HotCornerSelectionView;
    m_hotCornerSelector->setObjectName(QStringLiteral("hotCornerSelector"));
    m_hotCornerSelector->setSelectedCorners(m_configManager.hotCorners.value());
    connect(m_hotCornerSelector, &HotCornerSelectionView::selectionChanged, this,
            [this] { m_configManager.hotCorners.assign(m_hotCornerSelector->selectedCorners()); });

    FormContainer* hotCorner = makeFormContainer({
        makeFormRow(LocalizedStrings::screenCorners(), m_hotCornerSelector),
        makeAccessibilityPermissionRow(),
    });
    recordPermissionRow(hotCorner);

    // Sets the rows' visibility now, before the first poll. m_lastTrusted stays empty, so the
    // first poll applies its result again.
    updateAccessibilityPermissionRows(AccessibilityTrust::isProcessTrusted());

    QVBoxLayout* stack = makeMainStack(this);
    stack->addWidget(makeSectionTitle(LocalizedStrings::general()));
    stack->addWidget(general);
    // Adds only the difference, so the gap below the General box is 20 in total whatever the
    // stack's own spacing is.
    stack->addSpacing(20 - stack->spacing());
    stack->addWidget(makeSectionTitle(LocalizedStrings::pinchToShowHide()));
    stack->addWidget(pinch);
    stack->addWidget(makeSectionTitle(LocalizedStrings::hotCorner()));
    stack->addWidget(hotCorner);
    stack->addStretch();
}

QWidget* GeneralSettingsViewController::makeAccessibilityPermissionRow()
{
    auto* indicator = new StatusDot;
    QLabel* status = makeLabel({}, 12, QFont::Normal, TextLevel::secondary);
    status->setObjectName(QStringLiteral("accessibilityStatusLabel"));
    QAbstractButton* open = makePushButton(LocalizedStrings::openSettings(), 11);
    open->setObjectName(QStringLiteral("openAccessibilitySettingsButton"));
    connect(open, &QAbstractButton::clicked, this, [this] {
        // Logs when there is no openUrl service or when it reports failure.
        if (!m_services.openUrl || !m_services.openUrl(accessibilitySettingsURL))
            debugLine(QStringLiteral("The accessibility settings cannot be opened on this system."));
    });

    // The presentation is left empty here; recordPermissionRow fills it in once the row sits in
    // its box.
    m_permissionRows.push_back({{}, status, open, indicator});
    return makeFormRow(LocalizedStrings::accessibilityPermission(), makeControlStack(6, {indicator, status, open}));
}

void GeneralSettingsViewController::recordPermissionRow(FormContainer* box)
{
    // Takes the box's last row as the presentation of the most recently made permission row.
    // Through it, the row's container and leading separator can be hidden together.
    m_permissionRows.back().presentation = box->rows().constLast();
}

void GeneralSettingsViewController::bindConfiguration()
{
    // Each Subscription is kept in m_cancellables, which lives as long as the pane.
    m_cancellables.push_back(m_configManager.isLaunchpadFullscreen.subscribe([this](bool on) {
        onMainQueue(this, [on](GeneralSettingsViewController& pane) { pane.m_fullscreenToggle->setChecked(on); });
    }));
    m_cancellables.push_back(m_configManager.pinchFingerCount.subscribe([this](qint64) {
        onMainQueue(this, [](GeneralSettingsViewController& pane) {
            // Reads the value when the block runs, not the one the notice carried, so several
            // queued changes all show the latest value.
            const qint64 count = pane.m_configManager.pinchFingerCount.value();
            pane.m_pinchPopup->setCurrentIndex(pane.m_pinchPopup->findData(qlonglong(count)));
        });
    }));
    m_cancellables.push_back(m_configManager.hotCorners.subscribe([this](HotCornerOptions) {
        onMainQueue(this, [](GeneralSettingsViewController& pane) {
            pane.m_hotCornerSelector->setSelectedCorners(pane.m_configManager.hotCorners.value());
            // Asks the selector to repaint with the new selection.
            pane.m_hotCornerSelector->update();
        });
    }));
    m_cancellables.push_back(m_configManager.pageGestureThreshold.subscribe([this](double) {
        onMainQueue(this, [](GeneralSettingsViewController& pane) { pane.updatePageGestureThresholdControls(); });
    }));
}

void GeneralSettingsViewController::updatePageGestureThresholdControls()
{
    // The slider shows the threshold in effect as far as its range reaches; nothing is written back.
    const double stored = m_configManager.pageGestureThreshold.value();
    // The clamp applies only to the slider: a threshold in effect of 500 puts the slider at 4400
    // while the label still reads "500 px".
    const double inEffect = std::clamp(pageGestureThresholdFromSetting(stored), minimumThreshold, maximumThreshold);
    // Blocks valueChanged so this programmatic move does not store a rounded, clamped value over
    // the stored one.
    const QSignalBlocker quiet(m_thresholdSlider);
    m_thresholdSlider->setValue(int(std::lround(inEffect * sliderScale)));
    m_thresholdLabel->setText(thresholdText(stored));
}

void GeneralSettingsViewController::showEvent(QShowEvent* event)
{
    SettingsPane::showEvent(event);
    // Polling runs only while the pane is visible.
    startAccessibilityPolling();
}

void GeneralSettingsViewController::hideEvent(QHideEvent* event)
{
    SettingsPane::hideEvent(event);
    stopAccessibilityPolling();
}

void GeneralSettingsViewController::startAccessibilityPolling()
{
    // Stopping first keeps repeated shows from leaving two timers running.
    stopAccessibilityPolling();
    m_pollTimer = Timer::scheduled(accessibilityPollInterval, true, [pane = QPointer(this)](Timer&) {
        if (pane)
            pane->checkAccessibility();
    });
    // Checks at once rather than waiting a whole interval for the first tick.
    checkAccessibility();
}

void GeneralSettingsViewController::stopAccessibilityPolling()
{
    if (m_pollTimer)
        m_pollTimer->invalidate();
    m_pollTimer.reset();
}

void GeneralSettingsViewController::checkAccessibility()
{
    const bool trusted = AccessibilityTrust::isProcessTrusted();
    // m_lastTrusted is empty until the first check, so that check always updates the rows. Later
    // checks touch the rows only when trust changes.
    if (m_lastTrusted == trusted)
        return;
    m_lastTrusted = trusted;
    updateAccessibilityPermissionRows(trusted);
}

void GeneralSettingsViewController::updateAccessibilityPermissionRows(bool trusted)
{
    for (const PermissionRow& row : m_permissionRows) {
        row.status->setText(LocalizedStrings::notGranted());
        row.openButton->setVisible(true);
        // A trusted process hides the whole row, and its separator if it has one; an untrusted
        // process shows them.
        row.presentation.container->setHidden(trusted);
        if (row.presentation.leadingSeparator)
            row.presentation.leadingSeparator->setHidden(trusted);
    }
}

} // namespace quill
