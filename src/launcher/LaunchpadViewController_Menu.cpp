// The gear menu's application commands, each closing the launcher first, and the page dots.

#include "launcher/LaunchpadViewController.h"

#include "model/ApplicationDelegate.h"
#include "model/LocalizedStrings.h"
#include "platform/ui/Workspace.h"
#include "views/PageIndicatorView.h"
#include "views/SymbolImageView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>

namespace quill {

namespace {

// Settings, Help and Check for Updates run this long after the launcher starts closing.
constexpr double commandDelayAfterHiding = 0.7;

// A menu text shows every "&" it holds instead of taking it for a mnemonic.
QString menuText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

QMenu* LaunchpadViewController::makeMainMenu()
{
    auto* menu = new QMenu;
    // Made for one click and kept by nothing: it goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(menuText(LocalizedStrings::settings()), this, [this] { openPreference(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addSeparator();
    menu->addAction(menuText(LocalizedStrings::help()), this, [this] { helpCenter(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menu->addAction(menuText(LocalizedStrings::checkForUpdates()), this, [this] { check4updates(); });
    menu->addSeparator();
    menu->addAction(menuText(LocalizedStrings::quit()), this, [this] { quitApp(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    return menu;
}

void LaunchpadViewController::menuButtonClicked()
{
    QMenu* menu = makeMainMenu();
    // Just below the gear, at its left edge.
    SymbolImageView* button = menuButton();
    const QPointF below = button->mapToScene(QPointF(0, button->boundingRect().height() + 5));
    QPoint global;
    if (QGraphicsScene* scene = button->scene(); scene && !scene->views().isEmpty()) {
        const QGraphicsView* window = scene->views().constFirst();
        global = window->viewport()->mapToGlobal(window->mapFromScene(below));
    }
    menu->popup(global);
}

void LaunchpadViewController::performAfterHidingLauncher(std::function<void()> command)
{
    if (MainWindowControllerInterface* window = mainWindowController())
        window->closeWithAnimation();
    DispatchQueue::main().asyncAfter(commandDelayAfterHiding, std::move(command));
}

void LaunchpadViewController::openPreference()
{
    performAfterHidingLauncher([] {
        if (ApplicationDelegate* delegate = ApplicationDelegate::current())
            delegate->showSettingsWindow();
    });
}

void LaunchpadViewController::helpCenter()
{
    // Without a configured help site there is no address, and nothing opens.
    performAfterHidingLauncher([] {
        ApplicationDelegate* delegate = ApplicationDelegate::current();
        const QUrl address = delegate ? delegate->helpURL() : QUrl();
        if (!address.isEmpty())
            Workspace::shared().openUrl(address);
    });
}

void LaunchpadViewController::check4updates()
{
    performAfterHidingLauncher([] {
        if (ApplicationDelegate* delegate = ApplicationDelegate::current())
            delegate->checkForUpdates();
    });
}

void LaunchpadViewController::quitApp()
{
    if (MainWindowControllerInterface* window = mainWindowController())
        window->closeWithAnimation();
    ApplicationDelegate::terminateApplication();
}

void LaunchpadViewController::pageControlChanged()
{
    PageIndicatorView* dots = pageControl();
    const int target = dots->currentPage;
    const int current = currentPageIndexForMode();
    if (target >= 0 && std::size_t(target) < currentPages().size() && target != current &&
        m_pageMotion->performPageChange(target, current < target ? +1 : -1, 0, PageMotion::pageTransitionMaxDuration))
        return;
    // Out of range, the page shown, or refused while a page settles: the dots show the page again.
    dots->currentPage = currentPageIndexForMode();
    dots->update();
}

} // namespace quill
