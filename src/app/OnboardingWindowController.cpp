/*
 * Runs the onboarding window through its steps 0, 1 and 2: welcome, features and completion. The
 * controller owns a frameless Window widget, which paints the dimmed desktop picture and hands
 * Return, resizes and palette changes back to the controller. Each press of the continue button
 * advances m_currentStep, and showCurrentStep then swaps the stacked views, lays them out,
 * recolours the page dots and starts staggered entrance animations. The last press writes
 * hasCompletedOnboarding, fades and closes the window, and then calls showLauncher. Animations are
 * self-deleting property animations or delayed main-queue blocks that check a QPointer, so a view
 * or controller gone in the meantime is skipped.
 */
#include "app/OnboardingWindowController.h"

#include "model/ConfigurationManager.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/WindowManagerHints.h"
#include "platform/ui/WindowPlacement.h"
#include "tracking/OCBridging.h"
#include "views/Auxiliary.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace quill {

namespace {

// The designed window size in points; the window can end up smaller once it is fitted into its
// screen.
constexpr int windowWidth = 800;
constexpr int windowHeight = 600;
// The content column is min(480, width - 2 * 60) wide: an 800-point window gives 480, and a
// 500-point window gives 380.
constexpr int contentMaximumWidth = 480;
constexpr int contentInset = 60;
constexpr int buttonRowWidth = 200;
constexpr int buttonHeight = 36;
// The button row sits 40 points above the bottom edge; in a 600-point window its top is at 600 -
// 40 - 36 = 524.
constexpr int buttonBottomInset = 40;
constexpr int dotsAboveButtons = 32;
constexpr int dotSide = 8;

// The control points of the common ease-out curve: it starts fast and settles slowly.
QEasingCurve easeOut() { return cubicBezierEasing(QPointF(0, 0), QPointF(0.58, 1)); }

// Read at each call, so colours taken later follow the palette, while a colour stored once keeps
// its old value.
QColor accentColor() { return QGuiApplication::palette().color(QPalette::Highlight); }

// Fires and forgets. The animation is parented to its target and deleted when it stops, and it
// starts from the property's current value because no start value is set. Seconds become
// milliseconds, so 0.3 becomes 300.
void animate(QObject* target, const QByteArray& property, const QVariant& to, double seconds,
             const QEasingCurve& curve = QEasingCurve::Linear)
{
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(int(std::lround(seconds * 1000)));
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Fades a view and shifts it vertically while it paints: what the entrance animations move. Shifting while
// painting leaves the layout alone.
class EntranceEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(qreal offset READ offset WRITE setOffset)

public:
    using QGraphicsEffect::QGraphicsEffect;

    // Reuses the effect already on the view, so a second prepareEntrance or enterAfter works on
    // the same opacity and offset instead of setting a new effect that would drop the running
    // state.
    static EntranceEffect* of(QWidget* view)
    {
        if (auto* effect = qobject_cast<EntranceEffect*>(view->graphicsEffect()))
            return effect;
        auto* effect = new EntranceEffect(view);
        view->setGraphicsEffect(effect);
        return effect;
    }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }
    qreal offset() const { return m_offset; }
    void setOffset(qreal offset)
    {
        m_offset = offset;
        // The bounding rectangle depends on the offset, so it has to be recomputed, or the shifted
        // pixels past the view's own rectangle would be cut off.
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        // Grows the painted area by the offset both upward and downward: an offset of 30 on a
        // 40-point-high view gives 100 points.
        return rect.adjusted(0, -std::abs(m_offset), 0, std::abs(m_offset));
    }

protected:
    void draw(QPainter* painter) override
    {
        // Fully transparent paints nothing. At rest the source is drawn directly, with no
        // offscreen pixmap.
        if (m_opacity <= 0)
            return;
        if (m_opacity >= 1 && m_offset == 0) {
            drawSource(painter);
            return;
        }
        QPoint origin;
        // The view is rendered to a pixmap, then drawn lower by the offset, with the effect's
        // opacity multiplied into whatever opacity the painter already has.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->drawPixmap(QPointF(origin) + QPointF(0, m_offset), pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_offset = 0;
};

// The starting state of an entrance: transparent, `offset` points below its place.
void prepareEntrance(QWidget* view, qreal offset)
{
    // Sets the starting state at once, so the view stays invisible during the delay that
    // enterAfter waits before animating.
    EntranceEffect* effect = EntranceEffect::of(view);
    effect->setOpacity(0);
    effect->setOffset(offset);
}

// After `delay` on the main queue: to full opacity and its place over `seconds`, easing out. Never cancelled.
void enterAfter(QWidget* view, double delay, double seconds)
{
    // The view is held through a QPointer, so a view deleted before the delay ends is simply
    // skipped.
    DispatchQueue::main().asyncAfter(delay, [view = QPointer<QWidget>(view), seconds] {
        if (!view)
            return;
        EntranceEffect* effect = EntranceEffect::of(view);
        animate(effect, "opacity", 1.0, seconds, easeOut());
        animate(effect, "offset", 0.0, seconds, easeOut());
    });
}

class PageDot final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    PageDot() { setFixedSize(dotSide, dotSide); }
    QColor color() const { return m_color; }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    // The colour the dot is animating toward. pageDotColors reads this value, so it gives the
    // final colours even in the middle of an animation.
    QColor target;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // A corner radius of half the side turns the rounded square into a circle.
        painter.drawRoundedRect(QRectF(rect()), dotSide / 2.0, dotSide / 2.0);
    }

private:
    QColor m_color = Qt::transparent;
};

// A circle in the accent colour with a white check mark. The circle grows about its bottom-left corner (where a
// scale without an anchor point of its own applies).
class SuccessBadge final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal circleScale READ circleScale WRITE setCircleScale)
    Q_PROPERTY(qreal checkOpacity READ checkOpacity WRITE setCheckOpacity)

public:
    static constexpr int side = 80;

    SuccessBadge() : m_circleColor(accentColor()) { setFixedSize(side, side); }
    qreal circleScale() const { return m_circleScale; }
    void setCircleScale(qreal scale)
    {
        m_circleScale = scale;
        update();
    }
    qreal checkOpacity() const { return m_checkOpacity; }
    void setCheckOpacity(qreal opacity)
    {
        m_checkOpacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.save();
        // Translating to the bottom edge, scaling, then translating back makes the scale work
        // about the bottom-left corner: at 0.5 the circle is 40 points wide in the bottom-left
        // quarter.
        painter.translate(0, height());
        painter.scale(m_circleScale, m_circleScale);
        painter.translate(0, -height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_circleColor);
        painter.drawEllipse(QRectF(rect()));
        painter.restore();
        QFont font = painter.font();
        font.setPixelSize(48);
        font.setBold(true);
        painter.setFont(font);
        painter.setOpacity(m_checkOpacity);
        painter.setPen(Qt::white);
        // Drawn after restore(), so the check is never scaled; only its opacity changes.
        painter.drawText(rect(), Qt::AlignCenter, QString(QChar(0x2713)));
    }

private:
    QColor m_circleColor;
    qreal m_circleScale = 1;
    qreal m_checkOpacity = 1;
};

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    // Starts from the application font, so the family stays and only the size and weight change.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The icon at `side` points for the display's scale, so a 2x screen gets twice the pixels, not a blur.
QPixmap applicationIcon(int side, int radius)
{
    // At a ratio of 2, a side of 120 asks for a 240-pixel image and a 240x240 pixmap marked as
    // ratio 2, which lays out at 120 points. ceil rounds fractional ratios up: 1.25 gives 150
    // pixels.
    const qreal scale = qApp->devicePixelRatio();
    const QImage icon = applicationIconImage(int(std::ceil(side * scale)));
    QPixmap rounded(QSize(side, side) * scale);
    rounded.setDevicePixelRatio(scale);
    rounded.fill(Qt::transparent);
    // Without an icon, the label still gets a transparent pixmap of the right size, so the layout
    // does not change.
    if (icon.isNull())
        return rounded;
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    // Fits the icon inside the square without stretching it and centres it: a 256x128 icon becomes
    // 120x60, drawn at y 30.
    const QSizeF fitted = QSizeF(icon.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted), icon);
    return rounded;
}

} // namespace

// The frameless window: the desktop picture, dimmed, under a translucent fill in the window colour; moved by
// dragging its background; Return and Enter press the button.
class OnboardingWindowController::Window final : public QWidget {
public:
    // The controller owns the window through a unique_ptr, so closing must only hide it, not
    // delete it. The desktop picture is taken once, for the screen the window is on after fitting.
    explicit Window(OnboardingWindowController& controller) : m_controller(controller)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFixedSize(windowWidth, windowHeight);
        setAttribute(Qt::WA_DeleteOnClose, false);
        fitWindowIntoScreen(*this, size());
        if (QScreen* screen = this->screen())
            m_picture = ScreenCapture::desktopPictureForScreen(screen);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The picture is drawn at 30 % over black, which dims it, and then covered with the window
        // colour at 80 % alpha.
        painter.fillRect(rect(), Qt::black);
        if (!m_picture.isNull()) {
            painter.setOpacity(0.3);
            painter.drawImage(QRectF(rect()), m_picture);
            painter.setOpacity(1);
        }
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.8f);
        painter.fillRect(rect(), fill);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The window manager moves the frameless window for as long as the left button stays down.
        if (event->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Does the same as pressing the button; click() does nothing while the button is
            // disabled, so Return after the last step is ignored.
            m_controller.m_continueButton->click();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Runs on every resize, including when the window is fitted to a smaller screen, so the
        // views keep their place for the actual size.
        m_controller.layoutViews();
    }
    bool event(QEvent* event) override
    {
        // The inactive dot colour depends on the palette, so a change in appearance animates the
        // dots to new colours.
        if (event->type() == QEvent::ApplicationPaletteChange)
            m_controller.updatePageControl();
        return QWidget::event(event);
    }

private:
    OnboardingWindowController& m_controller;
    QImage m_picture;
};

std::unique_ptr<OnboardingWindow> OnboardingWindow::makeStandard(std::function<void()> showLauncher)
{
    return std::make_unique<OnboardingWindowController>(ConfigurationManager::shared(), std::move(showLauncher));
}

OnboardingWindowController::OnboardingWindowController(ConfigurationManager& configManager,
                                                       std::function<void()> showLauncher)
    : m_configManager(configManager), m_showLauncher(std::move(showLauncher)), m_window(std::make_unique<Window>(*this))
{
    setupLayout();
    showCurrentStep();
}

OnboardingWindowController::~OnboardingWindowController() = default;

QWidget* OnboardingWindowController::window() const { return m_window.get(); }

void OnboardingWindowController::makeKeyAndOrderFront()
{
    // Raising, activating and asking the window manager for activation together bring the window
    // up key and in front.
    showRestored(*m_window);
    m_window->raise();
    m_window->activateWindow();
    requestWindowActivation(m_window->windowHandle());
}

void OnboardingWindowController::close() { m_window->close(); }

bool OnboardingWindowController::isOpen() const { return m_window->isVisible(); }

QLabel* OnboardingWindowController::makeLabel(int pixelSize, int weight, bool secondary)
{
    // Labels are children of the window and are deleted with it. Secondary text keeps the text
    // colour at 55 % alpha.
    auto* label = new QLabel(m_window.get());
    label->setFont(systemFont(pixelSize, QFont::Weight(weight)));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        QColor text = palette.color(QPalette::WindowText);
        text.setAlphaF(0.55f);
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
    return label;
}

void OnboardingWindowController::setupLayout()
{
    QWidget* container = m_window.get();

    // A 14-point button whose 7-point radius makes it round. It takes no focus, so keyboard input
    // never lands on it.
    m_closeButton = new QToolButton(container);
    m_closeButton->setText(QStringLiteral("\u00D7"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setGeometry(14, 14, 14, 14);
    m_closeButton->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 7px; background: #ff5f57; color: #5a0d0a; font-size: 11px; }"));
    // Closing here neither records the onboarding as done nor shows the launcher.
    connect(m_closeButton, &QToolButton::clicked, this, [this] { m_window->close(); });

    m_contentStackView = new QWidget(container);
    m_contentStack = new QVBoxLayout(m_contentStackView);
    m_contentStack->setContentsMargins(0, 0, 0, 0);
    m_contentStack->setSpacing(32);

    m_iconImageView = new QLabel(container);
    m_iconImageView->setFixedSize(120, 120);
    m_iconImageView->setPixmap(applicationIcon(120, 24));
    // These views start hidden; showCurrentStep shows only the ones the current step arranges.
    m_iconImageView->hide();

    m_titleLabel = makeLabel(36, QFont::Bold, false);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // Limits the title to two lines at its font size.
    m_titleLabel->setMaximumHeight(2 * m_titleLabel->fontMetrics().lineSpacing());
    m_titleLabel->hide();
    m_subtitleLabel = makeLabel(16, QFont::Normal, true);
    m_subtitleLabel->setAlignment(Qt::AlignCenter);
    m_subtitleLabel->hide();

    m_featureStackView = new QWidget(container);
    auto* features = new QVBoxLayout(m_featureStackView);
    features->setContentsMargins(0, 0, 0, 0);
    features->setSpacing(16);
    m_featureStackView->hide();

    setupPageControl();

    m_buttonStackView = new QWidget(container);
    auto* buttons = new QHBoxLayout(m_buttonStackView);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    // The button's text is replaced at every step.
    m_continueButton = new QPushButton(LocalizedStrings::continueButton(), m_buttonStackView);
    m_continueButton->setFixedHeight(buttonHeight);
    m_continueButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 8px; background: palette(button);"
        " font-size: 13px; }"
        "QPushButton:pressed { background: palette(midlight); }"
        "QPushButton:disabled { color: palette(mid); }"));
    buttons->addWidget(m_continueButton);
    connect(m_continueButton, &QPushButton::clicked, this, &OnboardingWindowController::continueButtonClicked);
}

void OnboardingWindowController::setupPageControl()
{
    m_pageControl = new QWidget(m_window.get());
    auto* dots = new QHBoxLayout(m_pageControl);
    dots->setContentsMargins(0, 0, 0, 0);
    dots->setSpacing(8);
    // One dot per step, all direct children of the page control, which the lookups by
    // FindDirectChildrenOnly rely on.
    for (int i = 0; i < totalSteps; ++i)
        dots->addWidget(new PageDot);
    updatePageControl();
}

void OnboardingWindowController::updatePageControl()
{
    const QList<PageDot*> dots = m_pageControl->findChildren<PageDot*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < dots.size(); ++i) {
        // The current step's dot takes the accent colour, the others the inactive colour. Each
        // animates over 0.3 s from its present colour, and on the first call from transparent.
        dots[i]->target = i == m_currentStep ? accentColor() : inactivePageDotColor(QGuiApplication::palette());
        animate(dots[i], "color", dots[i]->target, 0.3);
    }
}

QColor OnboardingWindowController::inactivePageDotColor(const QPalette& palette)
{
    // On a dark appearance: white at 102/255, about 40 %. Otherwise: the active text colour at
    // alpha 64, about 25 %.
    if (isDarkAppearance(palette))
        return QColor(255, 255, 255, 102);
    QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    text.setAlpha(64);
    return text;
}

QList<QColor> OnboardingWindowController::pageDotColors() const
{
    QList<QColor> colors;
    for (const PageDot* dot : m_pageControl->findChildren<PageDot*>(Qt::FindDirectChildrenOnly))
        colors << dot->target;
    return colors;
}

void OnboardingWindowController::showCurrentStep()
{
    // Takes the previous step's views out of the stack and hides them; a view already deleted is
    // skipped by its QPointer.
    for (const QPointer<QWidget>& view : std::as_const(m_arrangedSubviews)) {
        if (!view)
            continue;
        m_contentStack->removeWidget(view);
        view->hide();
    }
    m_arrangedSubviews.clear();
    switch (m_currentStep) {
    case 0:
        showWelcomeStep();
        break;
    case 1:
        showFeaturesStep();
        break;
    case 2:
        showCompletionStep();
        break;
    default:
        break;
    }
    for (const QPointer<QWidget>& view : std::as_const(m_arrangedSubviews)) {
        // The title and subtitle stretch across the column so their text wraps and centres within
        // it; every other view keeps its own size and is centred.
        const bool fillsWidth = view == m_titleLabel || view == m_subtitleLabel;
        m_contentStack->addWidget(view, 0, fillsWidth ? Qt::Alignment() : Qt::AlignHCenter);
        view->show();
    }
    layoutViews();
    updatePageControl();
    animateStepIn();
}

// At the window's size: its designed one, or less on a screen that is smaller, also when the window is fitted to
// its screen again once it is framed.
void OnboardingWindowController::layoutViews()
{
    // In an 800x600 window: the button row at (300, 524), 200x36; the dots end 32 points above it;
    // the content column is 480 wide at x 160, centred on y 280, 20 points above the middle.
    const QSize window = m_window->size();
    m_buttonStackView->setGeometry((window.width() - buttonRowWidth) / 2,
                                   window.height() - buttonBottomInset - buttonHeight, buttonRowWidth, buttonHeight);
    const QSize dots = m_pageControl->sizeHint();
    m_pageControl->setGeometry((window.width() - dots.width()) / 2,
                               m_buttonStackView->y() - dotsAboveButtons - dots.height(), dots.width(), dots.height());
    const int width = std::min(contentMaximumWidth, window.width() - 2 * contentInset);
    m_contentStack->activate();
    // Wrapped labels grow taller as they get narrower, so the height is asked for at the column's
    // width whenever the layout supports that.
    const int height = m_contentStack->hasHeightForWidth() ? m_contentStack->totalHeightForWidth(width)
                                                           : m_contentStack->totalSizeHint().height();
    const int centreY = window.height() / 2 - 20;
    m_contentStackView->setGeometry((window.width() - width) / 2, centreY - height / 2, width, height);
}

void OnboardingWindowController::showWelcomeStep()
{
    m_titleLabel->setText(LocalizedStrings::format(LocalizedStrings::welcomeTo(), {OCBridging::appName()}));
    m_subtitleLabel->setText(LocalizedStrings::welcomeSubtitle());
    m_arrangedSubviews = {m_iconImageView, m_titleLabel, m_subtitleLabel};
    m_continueButton->setText(LocalizedStrings::start());
}

void OnboardingWindowController::showFeaturesStep()
{
    m_titleLabel->setText(LocalizedStrings::powerfulFeatures());
    m_subtitleLabel->setText(LocalizedStrings::exploreConvenience());
    QLayout* features = m_featureStackView->layout();
    // The rows are rebuilt each time this step is shown, deleting the old row widgets first.
    while (QLayoutItem* item = features->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    features->addWidget(makeFeatureRow(QString::fromUtf8("\U0001F680"), LocalizedStrings::quickLaunch(),
                                       LocalizedStrings::quickLaunchDescription()));
    features->addWidget(makeFeatureRow(QString::fromUtf8("\U0001F4C1"), LocalizedStrings::smartGrouping(),
                                       LocalizedStrings::smartGroupingDescription()));
    features->addWidget(makeFeatureRow(QString::fromUtf8("\u26A1\uFE0F"), LocalizedStrings::efficientSearch(),
                                       LocalizedStrings::efficientSearchDescription()));
    features->addWidget(makeFeatureRow(QString::fromUtf8("\U0001F3A8"), LocalizedStrings::personalization(),
                                       LocalizedStrings::personalizationDescription()));
    m_arrangedSubviews = {m_titleLabel, m_subtitleLabel, m_featureStackView};
    m_continueButton->setText(LocalizedStrings::continueButton());
}

void OnboardingWindowController::showCompletionStep()
{
    // A new badge each time the completion step is shown; it is parented to the window, so it is
    // deleted with it.
    QWidget* badge = makeSuccessBadge();
    m_titleLabel->setText(LocalizedStrings::allSet());
    m_subtitleLabel->setText(LocalizedStrings::setupComplete());
    m_arrangedSubviews = {badge, m_titleLabel, m_subtitleLabel};
    m_continueButton->setText(LocalizedStrings::startUsing());
}

QWidget* OnboardingWindowController::makeFeatureRow(const QString& glyph, const QString& title,
                                                    const QString& description)
{
    auto* row = new QWidget;
    auto* stack = new QHBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    auto* glyphLabel = new QLabel(glyph);
    // The colour emoji font first: the glyphs ask for emoji presentation, and some text fonts have U+26A1 too.
    QFont glyphFont = systemFont(32, QFont::Normal);
    glyphFont.setFamilies({QStringLiteral("Noto Color Emoji"), glyphFont.family()});
    glyphLabel->setFont(glyphFont);
    glyphLabel->setAlignment(Qt::AlignCenter);
    glyphLabel->setFixedWidth(48);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = makeLabel(15, QFont::DemiBold, false);
    titleLabel->setText(title);
    auto* descriptionLabel = makeLabel(13, QFont::Normal, true);
    descriptionLabel->setText(description);
    // On one line where it fits beside the glyph in the content's width, else on two.
    const int textWidth = contentMaximumWidth - 48 - 16;
    // The minimum width is the text's advance plus 1, capped at 416 (480 - 48 - 16). A 300-point
    // description gets 301 and stays on one line; a 600-point one gets 416 and wraps, to at most
    // two lines.
    descriptionLabel->setMinimumWidth(std::min(descriptionLabel->fontMetrics().horizontalAdvance(description) + 1,
                                               textWidth));
    descriptionLabel->setMaximumWidth(textWidth);
    descriptionLabel->setMaximumHeight(2 * descriptionLabel->fontMetrics().lineSpacing());
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    stack->addWidget(glyphLabel, 0, Qt::AlignVCenter);
    stack->addLayout(texts);
    return row;
}

QWidget* OnboardingWindowController::makeSuccessBadge()
{
    auto* badge = new SuccessBadge;
    badge->setParent(m_window.get());
    // The badge starts at half size with no check. 0.3 s later the circle grows over 0.6 s, and
    // 0.6 s after the start the check fades in over 0.4 s.
    badge->setCircleScale(0.5);
    badge->setCheckOpacity(0);
    DispatchQueue::main().asyncAfter(0.3, [badge = QPointer<SuccessBadge>(badge)] {
        if (!badge)
            return;
        animate(badge, "circleScale", 1.0, 0.6, easeOut());
        DispatchQueue::main().asyncAfter(0.3, [badge] {
            if (badge)
                animate(badge, "checkOpacity", 1.0, 0.4);
        });
    });
    return badge;
}

void OnboardingWindowController::animateStepIn()
{
    // The welcome step has its own timing: the icon only fades (offset 0), while the title and
    // subtitle rise 30 points. The icon enters between 0.2 and 0.8 s, the title between 0.6 and
    // 1.4 s, and the subtitle between 0.8 and 1.6 s.
    if (m_currentStep == 0) {
        prepareEntrance(m_iconImageView, 0);
        prepareEntrance(m_titleLabel, 30);
        prepareEntrance(m_subtitleLabel, 30);
        enterAfter(m_iconImageView, 0.2, 0.6);
        enterAfter(m_titleLabel, 0.6, 0.8);
        enterAfter(m_subtitleLabel, 0.8, 0.8);
        return;
    }
    // Every other step raises each view 20 points, staggered by 0.1 s per position: the third view
    // starts after 0.2 s.
    for (int i = 0; i < m_arrangedSubviews.size(); ++i) {
        QWidget* view = m_arrangedSubviews[i];
        if (!view)
            continue;
        prepareEntrance(view, 20);
        enterAfter(view, i * 0.1, 0.6);
    }
}

void OnboardingWindowController::continueButtonClicked()
{
    // m_currentStep stays within 0 to totalSteps - 1; only a press on the last step finishes.
    if (m_currentStep < totalSteps - 1) {
        ++m_currentStep;
        showCurrentStep();
        return;
    }
    finishOnboarding();
}

void OnboardingWindowController::finishOnboarding()
{
    // Once: a second press during the fade would write the flag again and show the launcher twice.
    m_continueButton->setEnabled(false);
    m_configManager.hasCompletedOnboarding.assign(true);
    // The 0.3 s fade matches the 0.3 s delay before the close below.
    animate(m_window.get(), "windowOpacity", 0.0, 0.3);
    QPointer<OnboardingWindowController> self(this);
    // showLauncher is copied into the block, so the launcher still comes up if the controller is
    // gone by then. After the close, one more turn of the queue and another 0.5 s pass, so the
    // launcher shows at least 0.8 s after the press.
    DispatchQueue::main().asyncAfter(0.3, [self, showLauncher = m_showLauncher] {
        if (self)
            self->close();
        DispatchQueue::main().async([showLauncher] {
            DispatchQueue::main().asyncAfter(0.5, [showLauncher] {
                if (showLauncher)
                    showLauncher();
            });
        });
    });
}

} // namespace quill

#include "OnboardingWindowController.moc"
