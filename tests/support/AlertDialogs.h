#pragma once

// The program's alerts as the dialogs a person sees, for tests that answer them as a person does.

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QWidget>

namespace quill::test {

// The alert of that title on screen, or null.
inline QDialog* visibleAlert(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

} // namespace quill::test
