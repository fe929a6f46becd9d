#include "settings/KeyboardShortcutsSettingsViewController.h"

#include "model/LocalizedStrings.h"
#include "model/ShortcutNames.h"
#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QVBoxLayout>

namespace quill {

KeyboardShortcutsSettingsViewController::KeyboardShortcutsSettingsViewController(KeyboardShortcuts& shortcuts,
                                                                                 QWidget* parent)
    : SettingsPane(parent)
{
    const std::pair<const QString&, const KeyboardShortcuts::Name&> rows[] = {
        {LocalizedStrings::showHideShortcut(), ShortcutNames::toggleLaunchpad()},
        {LocalizedStrings::nextPage(), ShortcutNames::nextPage()},
        {LocalizedStrings::previousPage(), ShortcutNames::previousPage()},
    };
    QList<QWidget*> formRows;
    for (const auto& [title, name] : rows) {
        auto* recorder = new KeyboardShortcutRecorder(name, shortcuts);
        recorder->setObjectName(name.rawValue());
        recorder->setFixedWidth(160);
        formRows << makeFormRow(title, recorder);
    }
    QVBoxLayout* stack = makeMainStack(this);
    stack->addWidget(makeSectionTitle(LocalizedStrings::shortcuts()));
    stack->addWidget(makeFormContainer(formRows));
    stack->addStretch();
}

} // namespace quill
