#include "platform/ui/ScreenDisplayLinks.h"

#include "platform/DisplayLink.h"

#include <QGuiApplication>
#include <QScreen>

namespace quill {

void installScreenDisplayLinks()
{
    // Links are made on the main thread, where the screens may be asked.
    DisplayLink::installFactory([] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return DisplayLink::makeThreaded(screen ? screen->refreshRate() : 60.0);
    });
}

} // namespace quill
