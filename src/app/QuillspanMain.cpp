#include "app/QuillspanMain.h"

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/InstanceLock.h"
#include "app/ReopenChannel.h"
#include "platform/Dispatch.h"
#include "platform/KeyboardShortcuts.h"
#include "platform/Log.h"
#include "platform/OpenFileLimit.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ScreenDisplayLinks.h"
#include "platform/ui/X11HotKeyBinder.h"
#include "platform/ui/XConnection.h"
#include "views/Auxiliary.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>

namespace quill {

namespace {

// Why the program cannot reach its display, or nothing. Without this check the platform plug-in aborts the
// process when it cannot connect.
std::optional<QString> displayProblem()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("there is no X display to show the launcher on (DISPLAY is not set)");
    if (!XConnection(display).isValid())
        return QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}

int fail(const QString& message)
{
    errorLine(message);
    return 1;
}

// How long a start that finds the lock taken keeps knocking: the start that holds it may still be on its way to
// listening (making its application object takes a large part of a second, more on a busy machine).
constexpr int kWaitForTheRunningStartMs = 5000;
constexpr int kKnockEveryMs = 50;

// A later start hands over to the one that holds the lock; it never runs beside it.
int handOverToTheRunningStart(const InstanceLock& lock)
{
    for (int waited = 0; waited < kWaitForTheRunningStartMs; waited += kKnockEveryMs) {
        QThread::msleep(kKnockEveryMs);
        if (ReopenChannel::sendReopenToRunningInstance())
            return 0;
    }
    return fail(QStringLiteral("another start of this user runs (it holds %1) but does not answer at %2")
                    .arg(lock.path(), ReopenChannel::socketPath()));
}

} // namespace

int quillspanMain(int argc, char** argv, std::unique_ptr<UsageTracking> tracking)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!tracking)
        tracking = UsageTracking::makeStandard();
    if (const auto status = dispatchCommandLineOptions(arguments, *tracking, &openWebAddressDetached))
        return *status;
    // What starts the program from a dock or a key binding toggles the running launcher: it hands over before it
    // makes an application object or opens the display, which would cost it a large part of a second.
    if (ReopenChannel::sendReopenToRunningInstance())
        return 0;
    // Held until the program has ended, its last save included.
    const InstanceLock instanceLock;
    if (instanceLock.state() == InstanceLock::State::heldByAnother)
        return handOverToTheRunningStart(instanceLock);
    if (instanceLock.state() == InstanceLock::State::failed)
        errorLine(instanceLock.errorString() +
                  QStringLiteral("; another start of this user might run beside this one"));
    // This is the running launcher: it holds every setting, so it alone sets a damaged settings file aside and
    // replaces it by all it holds.
    UserDefaults::setStandardHolding(UserDefaults::Holding::everything);
    if (const auto problem = displayProblem())
        return fail(*problem);

    raiseOpenFileLimit();
    QApplication application(argc, argv);
    // Runs last before the application object goes, on every way out: icon workers still drawing would paint
    // with what its destructor takes down.
    const auto stopWorkers = qScopeGuard([] { stopGlobalQueues(); });
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Quillspan"));
    QApplication::setWindowIcon(applicationIcon());
    followDesktopAppearance(ColorSchemePreference::shared());
    if (QGuiApplication::screens().isEmpty())
        return fail(QStringLiteral("there is no screen to show the launcher on"));

    ReopenChannel reopenChannel;
    if (!reopenChannel.listen())
        errorLine(reopenChannel.errorString() + QStringLiteral("; a second start will not reach this one"));
    quitOnTerminationSignals();
    installScreenDisplayLinks();
    X11HotKeyBinder hotKeyBinder(KeyboardShortcuts::shared());

    AppDelegate delegate(AppDelegate::Services::standard(std::move(tracking)), isLoginStart(arguments));
    reopenChannel.setOnReopen([&delegate] { delegate.applicationShouldHandleReopen(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

} // namespace quill
