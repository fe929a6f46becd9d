/*
 * Turns logind's PrepareForSleep signal on the system bus into the willSleep and didWake Qt
 * signals, subscribing once in the constructor.
 */
#include "platform/ui/SleepWakeNotifier.h"

#include <QDBusConnection>

namespace quill {

SleepWakeNotifier::SleepWakeNotifier(QObject* parent) : QObject(parent)
{
    // The slot is matched by its string signature, so renaming prepareForSleep or changing its
    // parameter type breaks the subscription without any error at build time.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void SleepWakeNotifier::prepareForSleep(bool sleeping)
{
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}

} // namespace quill
