#include "settings/KeyboardShortcutsSettingsViewController.h"

#include "model/LocalizedStrings.h"
#include "model/ShortcutNames.h"
#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QLabel>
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
    // Why a recorder refused a chord, under the box; empty (and so without height) otherwise.
    QLabel* message = makeLabel(QString(), 12, QFont::Normal, TextLevel::secondary);
    message->setObjectName(QStringLiteral("shortcutMessage"));
    message->setWordWrap(true);
    message->hide();
    QMap<QString, QString> titles;
    for (const auto& [title, name] : rows)
        titles.insert(name.rawValue(), title);
    QList<QWidget*> formRows;
    for (const auto& [title, name] : rows) {
        // The recorder is as wide as its shortcut needs, at least 160 px.
        auto* recorder = new KeyboardShortcutRecorder(name, shortcuts);
        recorder->setObjectName(name.rawValue());
        recorder->setNameTitles(titles);
        connect(recorder, &KeyboardShortcutRecorder::messageChanged, message, [message](const QString& text) {
            message->setText(text);
            message->setVisible(!text.isEmpty());
        });
        formRows << makeFormRow(title, recorder);
    }
    QVBoxLayout* stack = makeMainStack(this);
    stack->addWidget(makeSectionTitle(LocalizedStrings::shortcuts()));
    stack->addWidget(makeFormContainer(formRows));
    stack->addWidget(message);
    stack->addStretch();
}

} // namespace quill
