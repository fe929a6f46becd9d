/*
 * Builds the Hidden Apps pane as one scrolling column: title, description, the show-in-search
 * switch and a box listing the hidden applications. reloadHiddenApps rebuilds the whole list on
 * construction, on each LaunchpadHiddenAppsDidChange notice and after each successful "Show". Each
 * rebuild sorts the LauchpadItemManager's hidden items by title and makes one row per item, with
 * separators between rows. Icons are reused from a cache in m_icons, keyed by bundle location. The
 * switch writes to ConfigurationManager on click and follows the store's changes through a
 * subscription run on the main queue.
 */
#include "settings/HiddenAppsSettingsViewController.h"

#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"
#include "settings/SettingsSwitch.h"
#include "views/ApplicationLocation.h"
#include "views/Auxiliary.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// Icon side in logical pixels; the pixmap is made at this size times the device pixel ratio.
constexpr int iconSide = 32;

// A list cell: the view inset 12 above and below and 16 at the sides, in a cell of a fixed height.
QWidget* makeListCell(QWidget* view, int height)
{
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    // The content height is the cell height minus 24, so an app row's 56 leaves 32, the icon's
    // size.
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(view);
    cell->setFixedHeight(height);
    return cell;
}

// A label that shortens its text with an ellipsis where it does not fit.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode) : m_text(text), m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        // Ignored horizontally, so the full text's width never sets the label's size. The layout
        // decides the width, and resizeEvent then fits the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides the stored full text each time, so widening the label brings back characters cut
        // at an earlier, narrower width.
        setText(fontMetrics().elidedText(m_text, m_mode, width()));
    }

private:
    QString m_text;
    Qt::TextElideMode m_mode;
};

QLabel* makeElidedLabel(const QString& text, Qt::TextElideMode mode, int pixelSize, QFont::Weight weight,
                        TextLevel level)
{
    auto* label = new ElidedLabel(text, mode);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // Shows the full text until the first resize elides it.
    label->setText(text);
    setTextLevel(label, level);
    return label;
}

} // namespace

HiddenAppsSettingsViewController::HiddenAppsSettingsViewController(ConfigurationManager& configManager,
                                                                   LauchpadItemManager& itemManager,
                                                                   SettingsServices services, QWidget* parent)
    : SettingsPane(parent), m_configManager(configManager), m_itemManager(itemManager),
      m_services(std::move(services))
{
    buildInterface();
    m_cancellables.push_back(m_configManager.showHiddenAppsInSearch.subscribe([this](bool on) {
        // Queued on the main queue and guarded by a QPointer, so a change from any thread reaches
        // the switch only while the pane exists.
        DispatchQueue::main().async([pane = QPointer(this), on] {
            if (pane)
                pane->m_showInSearchToggle->setChecked(on);
        });
    }));
    // A hidden-apps change notice from any sender rebuilds the list.
    m_services.notificationCenter->addObserver(LaunchpadHiddenAppsDidChange, nullptr, this,
                                               [this](const Notification&) { reloadHiddenApps(); });
    reloadHiddenApps();
}

void HiddenAppsSettingsViewController::buildInterface()
{
    QLabel* description = makeLabel(LocalizedStrings::hiddenAppsDescription(), 12, QFont::Normal,
                                    TextLevel::secondary);
    description->setWordWrap(true);

    m_showInSearchToggle = new SettingsSwitch;
    m_showInSearchToggle->setObjectName(QStringLiteral("showHiddenAppsInSearchToggle"));
    m_showInSearchToggle->setChecked(m_configManager.showHiddenAppsInSearch.value());
    connect(m_showInSearchToggle, &SettingsSwitch::clicked, this,
            [this](bool on) { m_configManager.showHiddenAppsInSearch.assign(on); });
    FormContainer* form =
        makeFormContainer({makeFormRow(LocalizedStrings::showHiddenAppsInSearchResults(), m_showInSearchToggle)});

    // An empty box whose layout becomes the list's stack, which reloadHiddenApps fills. The cast
    // takes the FormContainer's layout to be a QVBoxLayout.
    FormContainer* list = adoptFormContainer(new FormContainer({}));
    m_listStack = static_cast<QVBoxLayout*>(list->layout());

    auto* document = new QWidget;
    auto* content = new QVBoxLayout(document);
    content->setContentsMargins(24, 20, 24, 20);
    content->setSpacing(12);
    content->addWidget(makeSectionTitle(LocalizedStrings::hiddenApps()));
    content->addWidget(description);
    content->addWidget(form);
    content->addWidget(list);
    content->addStretch();

    auto* scrollArea = new QScrollArea;
    scrollArea->setFrameShape(QFrame::NoFrame);
    // With a resizable widget and horizontal scrolling off, the column takes the viewport's width
    // and scrolls only vertically. Long names are therefore elided, not scrolled.
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidget(document);
    document->setAutoFillBackground(false);
    // Neither the column nor the viewport paints a background, so the pane's own background shows
    // through.
    scrollArea->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea);
}

std::vector<LauchpadItem> HiddenAppsSettingsViewController::sortHiddenAppsByTitle(std::vector<LauchpadItem> items,
                                                                                  const QCollator& collator)
{
    // stable_sort keeps the store's order among titles the case-insensitive collator ties, such as
    // "Notes" and "notes".
    std::stable_sort(items.begin(), items.end(), [&collator](const LauchpadItem& a, const LauchpadItem& b) {
        return collator.compare(a.title().value_or(QString()), b.title().value_or(QString())) < 0;
    });
    return items;
}

void HiddenAppsSettingsViewController::reloadHiddenApps()
{
    // Rows go later rather than now: the "Show" button whose click led here is still at work.
    while (QLayoutItem* old = m_listStack->takeAt(0)) {
        if (QWidget* widget = old->widget()) {
            widget->hide();
            // Hidden now so the old rows vanish before the new ones appear, and deleted once
            // control returns to the event loop.
            widget->deleteLater();
        }
        // Deletes only the layout item; its widget is handled above.
        delete old;
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::vector<LauchpadItem> items = sortHiddenAppsByTitle(m_itemManager.hiddenApps(), collator);
    if (items.empty()) {
        QLabel* empty = makeLabel(LocalizedStrings::noHiddenApps(), 12, QFont::Normal, TextLevel::tertiary);
        empty->setObjectName(QStringLiteral("emptyLabel"));
        empty->setAlignment(Qt::AlignCenter);
        // A single 64-high cell holding the placeholder, with no separators.
        m_listStack->addWidget(makeListCell(empty, 64));
        return;
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        // Separators go only between rows: three apps give three cells and two separators.
        if (index > 0)
            m_listStack->addWidget(makeSeparator());
        m_listStack->addWidget(makeListCell(makeHiddenAppRow(items.at(index)), 56));
    }
}

QWidget* HiddenAppsSettingsViewController::makeHiddenAppRow(const LauchpadItem& item)
{
    const LauchpadItem::AppInfo* app = item.appInfo();
    // An item without app info gets an empty identifier, and its "Show" button then does nothing.
    const QString bundleID = app ? app->bundleID : QString();

    auto* icon = new QLabel;
    QPixmap pixmap = QPixmap::fromImage(hiddenAppIcon(item));
    if (!pixmap.isNull()) {
        const qreal scale = devicePixelRatioF();
        // Scaled to device pixels and tagged with the ratio, so at ratio 2 a 64 by 64 image draws
        // as 32 by 32 logical pixels.
        pixmap = pixmap.scaled(QSize(iconSide, iconSide) * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(scale);
    }
    icon->setPixmap(pixmap);
    icon->setFixedSize(iconSide, iconSide);
    icon->setAlignment(Qt::AlignCenter);

    QLabel* name = makeElidedLabel(item.title().value_or(LocalizedStrings::unknown()), Qt::ElideRight, 13,
                                   QFont::Medium, TextLevel::primary);
    QLabel* identifier = makeElidedLabel(bundleID, Qt::ElideMiddle, 11, QFont::Normal, TextLevel::tertiary);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(name);
    texts->addWidget(identifier);

    QAbstractButton* show = makePushButton(LocalizedStrings::show(), 12);
    show->setObjectName(QStringLiteral("showButton"));
    // Captures the identifier by value, because item belongs to a vector in reloadHiddenApps that
    // is gone by the time the button is clicked.
    connect(show, &QAbstractButton::clicked, this, [this, bundleID] { showHiddenApp(bundleID); });

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("hiddenAppRow"));
    row->setProperty("bundleID", bundleID);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(show, 0, Qt::AlignVCenter);
    return row;
}

QImage HiddenAppsSettingsViewController::hiddenAppIcon(const LauchpadItem& item)
{
    const LauchpadItem::AppInfo* app = item.appInfo();
    // The pixel size asked of the icon lookup: ratio 1.5 gives ceil(48) = 48, and ratio 1.25 gives
    // 40.
    const int pixels = int(std::ceil(iconSide * devicePixelRatioF()));
    if (!app)
        return applicationIconImage(pixels);
    // Found as the grid finds it: where the bookmark leads when that is the application's own bundle, else by
    // the bundle identifier (the items of an imported layout carry no bookmark).
    Workspace& workspace = Workspace::shared();
    // An application that is not found gives an empty path, which shares the "" cache entry with
    // every other such application.
    const QString path = applicationLocation(*app, workspace).value_or(QString());
    const auto cached = m_icons.constFind(path);
    if (cached != m_icons.constEnd())
        return *cached;
    QImage icon = path.isEmpty() ? QImage() : workspace.iconForFile(path, pixels);
    // A failed or skipped lookup falls back to the generic application icon, and the fallback is
    // what gets cached.
    if (icon.isNull())
        icon = workspace.genericApplicationIcon();
    m_icons.insert(path, icon);
    return icon;
}

void HiddenAppsSettingsViewController::showHiddenApp(const QString& bundleID)
{
    if (bundleID.isEmpty())
        return;
    // If unhiding throws, its message appears in a warning alert and the method returns before the
    // reload, so the list stays as it was.
    try {
        m_itemManager.unhideApp(bundleID);
    } catch (const std::exception& error) {
        showOkAlert(*m_services.alerts, window(), Alert::Style::warning, QString::fromUtf8(error.what()));
        return;
    }
    // Rebuilds at once, even if a change notice also triggers a rebuild.
    reloadHiddenApps();
}

} // namespace quill
