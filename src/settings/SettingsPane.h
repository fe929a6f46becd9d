#pragma once

// The look every settings pane shares: section titles, rounded form boxes of rows with separators between them,
// the box fill of the light and the dark appearance, and texts in the three label levels. A pane recolours its
// boxes and texts whenever its palette changes with the application's (from the event loop, right after the
// change), also while it is not on screen.

#include "platform/ui/Alert.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QWidget>


class QVBoxLayout;

namespace quill {

// The fill of a form box: "2C2E2F" at half alpha in the dark appearance, "F7F7F7" in the light one.
QColor formFill(bool dark);

// The three strengths of text: the label colour, the secondary one (row titles, descriptions) and the tertiary one
// (hints), all derived from the palette's text colour.
enum class TextLevel { primary, secondary, tertiary };
QColor textColor(const QPalette& palette, TextLevel level);

// A label of the settings window: a font size in pixels and a weight, plain text only.
QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
                  TextLevel level = TextLevel::primary);
// Gives a widget's text the colour of a level, now and after every change of the application's palette (for
// widgets inside a settings pane).
void setTextLevel(QWidget* widget, TextLevel level);
// A push button with the panes' font, its title well inside its border (12 points from either end).
QAbstractButton* makePushButton(const QString& title, int pixelSize, QFont::Weight weight = QFont::Normal);

// Views side by side, centred vertically, `spacing` apart, as one control.
QWidget* makeControlStack(int spacing, const QList<QWidget*>& views);

// Shows an alert whose only button is "Ok", modal for `window` (none when null).
void showOkAlert(AlertPresenter& alerts, QWidget* window, Alert::Style style, const QString& message,
                 const QString& text = {});

// A hairline that separates the rows of a box.
QFrame* makeSeparator();

// A rounded box holding rows, separated by horizontal lines.
class FormContainer : public QWidget {
    Q_OBJECT

public:
    struct Row {
        // The row's own container (12 above and below, 16 at the sides, at least 44 high).
        QWidget* container;
        // The line just above the row; null for the first row.
        QFrame* leadingSeparator;
    };

    explicit FormContainer(const QList<QWidget*>& rows, QWidget* parent = nullptr);

    const QList<Row>& rows() const { return m_rows; }
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Row> m_rows;
    QColor m_fill;
};

class SettingsPane : public QWidget {
    Q_OBJECT

public:
    // The pane's form boxes in the order they were made.
    const QList<FormContainer*>& formContainers() const { return m_formContainers; }

protected:
    explicit SettingsPane(QWidget* parent = nullptr);

    // A section title: 13 px semibold.
    static QLabel* makeSectionTitle(const QString& title);
    // A row: the title (12 px, secondary, yielding its width first), a flexible space, the control.
    static QWidget* makeFormRow(const QString& title, QWidget* control);
    // A box of rows, kept among the pane's form boxes and filled for the current appearance.
    FormContainer* makeFormContainer(const QList<QWidget*>& rows);
    // A box that holds any content (a list) with the look of a form box.
    FormContainer* adoptFormContainer(FormContainer* container);
    // The pane's column at the top of `host`: 20 from the top, 24 from the sides, 12 between its views.
    static QVBoxLayout* makeMainStack(QWidget* host);

    // Fills every form box for the current appearance; a pane whose box has a look of its own gives it here.
    // Runs after every change of the palette, once the texts are recoloured.
    virtual void applyFormAppearance();

    bool event(QEvent* event) override;

private:
    // Gives every text with a level the colour of that level in the current palette.
    void applyTextLevels();

    QList<FormContainer*> m_formContainers;
};

} // namespace quill
