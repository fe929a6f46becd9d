#include "platform/ui/Alert.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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

} // namespace

int DialogAlertPresenter::runModal(const Alert& alert)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(alert.messageText);

    auto* icon = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(iconOf(alert.style), nullptr, &dialog).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* message = plainLabel(alert.messageText, &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    if (!alert.informativeText.isEmpty())
        texts->addWidget(plainLabel(alert.informativeText, &dialog));

    // The default button sits at the trailing end, the others before it in reverse order.
    int answer = -1;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (qsizetype index = alert.buttons.size() - 1; index >= 0; --index) {
        auto* button = new QPushButton(alert.buttons.at(index), &dialog);
        button->setDefault(index == 0);
        button->setAutoDefault(index == 0);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, index] {
            answer = int(index);
            dialog.accept();
        });
        buttons->addWidget(button);
    }

    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    dialog.setMinimumWidth(360);

    dialog.exec();
    return answer;
}

} // namespace quill
