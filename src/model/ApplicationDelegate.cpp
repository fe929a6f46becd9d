/*
 * Holds the installed delegate in one file-level pointer, and ends the application through it, or
 * by exiting the event loop with code 0 when none is installed.
 */
#include "model/ApplicationDelegate.h"

#include <QCoreApplication>

namespace quill {

namespace {
ApplicationDelegate* g_current = nullptr;
}

ApplicationDelegate* ApplicationDelegate::current() { return g_current; }

void ApplicationDelegate::setCurrent(ApplicationDelegate* delegate) { g_current = delegate; }

void ApplicationDelegate::terminate() { QCoreApplication::exit(0); }

void ApplicationDelegate::terminateApplication()
{
    if (ApplicationDelegate* delegate = current())
        delegate->terminate();
    else
        QCoreApplication::exit(0);
}

} // namespace quill
