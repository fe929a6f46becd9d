#include "platform/ui/Alert.h"

#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace quill {

namespace {

QStyle::StandardPixmap iconOf(Alert::Style style)
{
    switch (style) {
    case Alert::Style::informational: return QStyle::SP_MessageBoxInformation;
    case Alert::Style::critical: return QStyle::SP_MessageBoxCritical;
    case Alert::Style::warning: break;
    }
    return QStyle::SP_MessageBoxWarning;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A dialog's result is the chosen button's index plus one, so a rejection (Escape, the close button) is 0.
int answerOf(int dialogResult)
{
    return dialogResult - 1;
}

QDialog* makeDialog(const Alert& alert, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(alert.messageText);

    auto* icon = new QLabel(dialog);
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()->standardIcon(iconOf(alert.style), nullptr, dialog).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* message = plainLabel(alert.messageText, dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    if (!alert.informativeText.isEmpty())
        texts->addWidget(plainLabel(alert.informativeText, dialog));
    if (alert.makeAccessoryView) {
        const QPointer<QDialog> weak(dialog);
        if (QWidget* accessory = alert.makeAccessoryView([weak](int answer) {
                if (weak && weak->isVisible())
                    weak->done(answer + 1);
            }))
            texts->addWidget(accessory);
    }

    // The default button sits at the trailing end, the others before it in reverse order.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (qsizetype index = alert.buttons.size() - 1; index >= 0; --index) {
        auto* button = new QPushButton(alert.buttons.at(index), dialog);
        button->setDefault(index == 0);
        button->setAutoDefault(index == 0);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, index] { dialog->done(int(index) + 1); });
        buttons->addWidget(button);
    }

    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(360);
    return dialog;
}

} // namespace

int DialogAlertPresenter::runModal(const Alert& alert, QWidget* window)
{
    QWidget* owner = window ? window->window() : nullptr;
    const std::unique_ptr<QDialog> dialog(makeDialog(alert, owner));
    // Not QDialog::exec(), which blocks every window of the program when the dialog has none to block.
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    QEventLoop loop;
    QObject::connect(dialog.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    dialog->show();
    loop.exec(QEventLoop::DialogExec);
    return answerOf(dialog->result());
}

void DialogAlertPresenter::beginSheet(const Alert& alert, QWidget* window, std::function<void(int answer)> completion)
{
    QDialog* dialog = makeDialog(alert, window);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        dialog->deleteLater();
        if (completion)
            completion(answerOf(result));
    });
    dialog->open();
}

} // namespace quill
