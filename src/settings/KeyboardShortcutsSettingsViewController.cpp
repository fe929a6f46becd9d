/*
 * Builds the Shortcuts pane from a fixed table of three title and shortcut-name pairs. Each pair
 * becomes a form row holding a caution sign and a recorder, and every recorder gets the full map
 * from raw names to row titles so its messages can name another row. Two lambdas keep the view in
 * step: one per row shows the sign from its recorder's state, and one shared lambda gathers every
 * recorder's message into the label under the box. Both run once during construction, so the first
 * state shows before any signal.
 */
#include "settings/KeyboardShortcutsSettingsViewController.h"

#include "model/LocalizedStrings.h"
#include "model/ShortcutNames.h"
#include "platform/ui/ApplicationIcons.h"
#include "platform/ui/KeyboardShortcutRecorder.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quill {

namespace {

// The caution sign before the box of a shortcut that does nothing, so that the row shows it beside the note under
// the box.
class CautionSign final : public QWidget {
public:
    // The fixed 16 by 16 is also the size the image is scaled to when painted.
    CautionSign() { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        // The scaled image is cached and rebuilt only when empty or when the device pixel ratio
        // changed; at ratio 2 it is scaled to 32 by 32 pixels and tagged with ratio 2, so it still
        // draws as 16 by 16.
        if (m_sign.isNull() || m_sign.devicePixelRatio() != ratio) {
            m_sign = ApplicationIcons::imageNamed(QStringLiteral("caution"))
                         .scaled(size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            m_sign.setDevicePixelRatio(ratio);
        }
        QPainter(this).drawImage(QPointF(0, 0), m_sign);
    }

private:
    QImage m_sign;
};

} // namespace

KeyboardShortcutsSettingsViewController::KeyboardShortcutsSettingsViewController(KeyboardShortcuts& shortcuts,
                                                                                 QWidget* parent)
    : SettingsPane(parent)
{
    // The table's order is the row order on screen and the order of the lines in the message
    // label.
    const std::pair<const QString&, const KeyboardShortcuts::Name&> rows[] = {
        {LocalizedStrings::showHideShortcut(), ShortcutNames::toggleLaunchpad()},
        {LocalizedStrings::nextPage(), ShortcutNames::nextPage()},
        {LocalizedStrings::previousPage(), ShortcutNames::previousPage()},
    };
    // What the recorders have to say (why one refused a chord, which shortcut another application holds), one
    // line each, under the box; empty (and so without height) otherwise.
    QLabel* message = makeLabel(QString(), 12, QFont::Normal, TextLevel::secondary);
    message->setObjectName(QStringLiteral("shortcutMessage"));
    message->setWordWrap(true);
    message->hide();
    // Filled before any recorder is made, so each one gets every row's title, its own included,
    // keyed by the raw name.
    QMap<QString, QString> titles;
    for (const auto& [title, name] : rows)
        titles.insert(name.rawValue(), title);
    QList<KeyboardShortcutRecorder*> recorders;
    QList<QWidget*> formRows;
    for (const auto& [title, name] : rows) {
        // The recorder is as wide as its shortcut needs, at least 160 px.
        auto* recorder = new KeyboardShortcutRecorder(name, shortcuts);
        recorder->setObjectName(name.rawValue());
        recorder->setNameTitles(titles);
        recorders << recorder;
        auto* sign = new CautionSign;
        sign->setObjectName(name.rawValue() + QStringLiteral("TakenSign"));
        // Runs on both signals because the message can change while the taken state stays the
        // same.
        const auto showSign = [sign, recorder] {
            sign->setVisible(recorder->isTakenElsewhere());
            sign->setToolTip(recorder->message());
        };
        // The sign is the context object, so these connections end when the sign is destroyed.
        connect(recorder, &KeyboardShortcutRecorder::takenElsewhereChanged, sign, showSign);
        connect(recorder, &KeyboardShortcutRecorder::messageChanged, sign, showSign);
        formRows << makeFormRow(title, makeControlStack(8, {sign, recorder}));
        showSign();
    }
    // Captures the finished list by value, so it sees all three recorders; with no message the
    // label is hidden and takes no height.
    const auto showMessages = [message, recorders] {
        QStringList lines;
        for (const KeyboardShortcutRecorder* recorder : recorders) {
            if (!recorder->message().isEmpty())
                lines << recorder->message();
        }
        message->setText(lines.join(QLatin1Char('\n')));
        message->setVisible(!lines.isEmpty());
    };
    // Any recorder's change rebuilds the whole text, keeping the other recorders' lines.
    for (KeyboardShortcutRecorder* recorder : recorders)
        connect(recorder, &KeyboardShortcutRecorder::messageChanged, message, showMessages);
    showMessages();
    QVBoxLayout* stack = makeMainStack(this);
    stack->addWidget(makeSectionTitle(LocalizedStrings::shortcuts()));
    stack->addWidget(makeFormContainer(formRows));
    stack->addWidget(message);
    stack->addStretch();
}

} // namespace quill
