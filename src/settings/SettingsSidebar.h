#pragma once

// The settings window's sidebar: one row per section, a tinted symbol and the section's title, exactly one row
// selected at any time (a click beside the rows or a Control-click on the selected row leaves the selection as
// it is). Choosing a row calls onSelection.

#include "settings/SettingsWindowController.h"

#include <QListWidget>

#include <functional>

namespace quill {

class SettingsSidebar : public QListWidget {
    Q_OBJECT

public:
    explicit SettingsSidebar(QWidget* parent = nullptr);

    std::function<void(SettingsSection)> onSelection;

    // Selects the section's row without calling onSelection.
    void select(SettingsSection section);
    // Calls onSelection with the row's section; a row outside the sections, or no callback, does nothing.
    void notifySelection(int row);

    // Draws the section's symbol into `box` in `colour`.
    static void paintSymbol(QPainter& painter, SettingsSection section, const QRectF& box, const QColor& colour);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    bool event(QEvent* event) override;

private:
    void applyAppearance();

    bool m_applyingAppearance = false;
};

} // namespace quill
