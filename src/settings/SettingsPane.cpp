/*
 * Provides the building blocks every settings pane shares: factories for labels, buttons,
 * separators, control stacks and Ok alerts, the rounded FormContainer box, and SettingsPane's
 * layout helpers. A text level is stored as a dynamic property on its widget as well as applied to
 * its palette. After a palette change, SettingsPane::event finds every child carrying that
 * property and recolours it, then refills the form boxes through the virtual applyFormAppearance.
 * Only boxes passed through makeFormContainer or adoptFormContainer are refilled.
 */
#include "settings/SettingsPane.h"

#include "model/LocalizedStrings.h"
#include "views/Auxiliary.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quill {

namespace {

// setTextLevel stores the level under this name as an int; any widget carrying it is treated as
// levelled.
constexpr const char* textLevelProperty = "quillspanTextLevel";

// A hairline between two rows of a box.
class Separator final : public QFrame {
public:
    Separator() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        // 12 percent of the text colour, read on each paint, so the line follows the palette with
        // no stored state.
        line.setAlphaF(0.12f);
        painter.fillRect(rect(), line);
    }
};

// The room between a button's title and its outer edge on either side: the style's own leaves the title almost
// touching the border (3 points inside it in Fusion).
constexpr int buttonTitleInset = 12;

class PaneButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        QSize hint = QPushButton::sizeHint();
        // Widens but never narrows the style's hint: a title 60 pixels wide gets a button at least
        // 84 wide.
        hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(text()) + 2 * buttonTitleInset));
        return hint;
    }
};

void applyTextLevel(QWidget* widget, TextLevel level)
{
    QPalette palette = widget->palette();
    // Taken from the application palette, so after an appearance change the new text colour is
    // used rather than the one set on the widget before.
    const QColor colour = textColor(QApplication::palette(), level);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

QFrame* makeSeparator() { return new Separator; }

void showOkAlert(AlertPresenter& alerts, QWidget* window, Alert::Style style, const QString& message,
                 const QString& text)
{
    // An empty callback, so the answer is ignored.
    alerts.show({style, message, text, {LocalizedStrings::ok()}}, window, {});
}

QWidget* makeControlStack(int spacing, const QList<QWidget*>& views)
{
    auto* stack = new QWidget;
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views)
        layout->addWidget(view, 0, Qt::AlignVCenter);
    return stack;
}

QColor formFill(bool dark) { return dark ? fromHexAlpha(u"2C2E2F", 0.5) : fromHex(u"F7F7F7"); }

QColor textColor(const QPalette& palette, TextLevel level)
{
    // Always the Active group's colour; the levels then set alpha to 0.6 or 0.38, replacing the
    // base's own alpha rather than scaling it.
    QColor colour = palette.color(QPalette::Active, QPalette::WindowText);
    switch (level) {
    case TextLevel::primary: break;
    case TextLevel::secondary: colour.setAlphaF(0.6f); break;
    case TextLevel::tertiary: colour.setAlphaF(0.38f); break;
    }
    return colour;
}

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, TextLevel level)
{
    auto* label = new QLabel(text);
    // Plain text, so titles and messages containing markup characters show literally.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    setTextLevel(label, level);
    return label;
}

void setTextLevel(QWidget* widget, TextLevel level)
{
    // Stored first, so later palette changes can apply it again through applyTextLevels.
    widget->setProperty(textLevelProperty, int(level));
    applyTextLevel(widget, level);
}

QAbstractButton* makePushButton(const QString& title, int pixelSize, QFont::Weight weight)
{
    auto* button = new PaneButton(title);
    QFont font = button->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    button->setFont(font);
    button->setAutoDefault(false);
    return button;
}

FormContainer::FormContainer(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        // Each row but the first gets a separator above it; the first row records null.
        QFrame* separator = nullptr;
        if (index > 0) {
            separator = makeSeparator();
            stack->addWidget(separator);
        }
        auto* container = new QWidget(this);
        auto* inset = new QVBoxLayout(container);
        inset->setContentsMargins(16, 12, 16, 12);
        inset->addWidget(rows.at(index));
        // With the 12-pixel insets, a 20-pixel control still gets a 44-pixel row.
        container->setMinimumHeight(44);
        stack->addWidget(container);
        m_rows.append({container, separator});
    }
}

void FormContainer::setFillColor(const QColor& fill)
{
    // No repaint when the colour is unchanged, as when a palette change keeps the same appearance.
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

void FormContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Only the rounded fill is painted here; rows and separators are child widgets drawn above it.
    box.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(box, m_fill);
}

SettingsPane::SettingsPane(QWidget* parent) : QWidget(parent) {}

QLabel* SettingsPane::makeSectionTitle(const QString& title)
{
    QLabel* label = makeLabel(title, 13, QFont::DemiBold);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QWidget* SettingsPane::makeFormRow(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* label = makeLabel(title, 12, QFont::Normal, TextLevel::secondary);
    // The title gives way first when the row is narrow.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Keeps at least 40 pixels of title, so a very narrow row still shows part of it.
    label->setMinimumWidth(40);
    layout->addWidget(label, 1);
    // A fixed width keeps the control at its hint, while the label (stretch 1) takes all spare
    // width.
    control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

FormContainer* SettingsPane::makeFormContainer(const QList<QWidget*>& rows)
{
    return adoptFormContainer(new FormContainer(rows));
}

FormContainer* SettingsPane::adoptFormContainer(FormContainer* container)
{
    // Filled now for the current appearance, and kept so that later palette changes fill it again.
    container->setFillColor(formFill(isDarkAppearance()));
    m_formContainers.append(container);
    return container;
}

QVBoxLayout* SettingsPane::makeMainStack(QWidget* host)
{
    auto* stack = new QVBoxLayout(host);
    stack->setContentsMargins(24, 20, 24, 0);
    stack->setSpacing(12);
    return stack;
}

void SettingsPane::applyFormAppearance()
{
    const QColor fill = formFill(isDarkAppearance());
    for (FormContainer* container : std::as_const(m_formContainers))
        container->setFillColor(fill);
}

void SettingsPane::applyTextLevels()
{
    // Searches all descendants, not only direct children, so labels nested in rows and boxes are
    // found.
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant level = widget->property(textLevelProperty);
        if (level.isValid())
            applyTextLevel(widget, TextLevel(level.toInt()));
    }
}

bool SettingsPane::event(QEvent* event)
{
    // The base handler runs first, so the palette is already updated when the texts and boxes are
    // recoloured; the result returned stays the base handler's.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        applyTextLevels();
        applyFormAppearance();
    }
    return handled;
}

} // namespace quill
