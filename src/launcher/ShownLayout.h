#pragma once

// The layout the launcher controller shows: what it last read from the layout store, and whether the store has
// moved past it. It is the controller's only way to the store: every read of the layout and every write to it
// goes through here, so none can forget to keep the two in step.
//
// The store changes under the controller (the installed applications are merged in every few seconds, an
// application is hidden, unhidden or deleted), also while the user edits pages that were read earlier. An edit is
// therefore never written over the store: `commit` hands the edit the layout it was made from and merges the
// result into the store's current layout, so applications installed meanwhile stay and applications removed
// meanwhile stay gone, whatever the edit was and however long it took.
//
// During a drag an application may be on no page at all (it left its page for a folder opened under the pointer,
// or left a folder): it is "in hand". The store may meanwhile have put a fresh copy of it on a page (a scan found
// it installed and in no page); the layout read while it is in hand leaves that copy out, and a commit does not
// add it back, so the application ends where the user drops it, once. Until then the store keeps it where it was
// picked up: a save made meanwhile (a quit, the delayed save before a kill) never lacks it.
//
// Main thread only; the delayed save runs on a utility queue.

#include "model/LauchpadItem.h"
#include "model/LauchpadItemManager.h"
#include "platform/NotificationCenter.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace quill {

class DispatchWorkItem;

// The root pages `edited` (an edit of `base`) merged into `current` (the store's layout now, which has moved on
// from `base`): applications that left the store since `base` leave the edit too (emptied folders and pages go
// with them); applications that came into the store since `base` and that the edit does not hold are added to
// its last page, except those in `inHand` (canonical bundle identifiers). Applications are told apart by their
// canonical bundle identifier, so a copy under another id counts as the same application.
std::vector<LauchpadItem> mergeEditIntoStore(const std::vector<LauchpadItem>& base,
                                             const std::vector<LauchpadItem>& current,
                                             const std::vector<LauchpadItem>& edited, const QSet<QString>& inHand);

// `pages` with `item` put back where it stands in `origin`: into the root page with the same id, or into the same
// folder (wherever it stands now) on the page at the same place, at its index there (clamped); a folder or page
// that `pages` no longer holds comes back around it in its old place, as `origin` had it, with `item` alone in it.
// `pages` as they are when they hold `item`'s application already, or when `origin` does not hold `item`.
std::vector<LauchpadItem> withItemAtOrigin(std::vector<LauchpadItem> pages, const std::vector<LauchpadItem>& origin,
                                           const LauchpadItem& item);

class ShownLayout {
public:
    // `printLine` reports a failed delayed save. From now on, while the store's saves fail to write (whoever made
    // them: the controller, the settings window, a quit that did not end), one save of the store's layout stays
    // armed 5 s ahead, until one is written; a layout that could not be encoded is not tried again.
    ShownLayout(LauchpadItemManager& store, std::function<void(const QString&)> printLine);
    ~ShownLayout();
    ShownLayout(const ShownLayout&) = delete;
    ShownLayout& operator=(const ShownLayout&) = delete;

    // Reads the store's root pages: what the controller shows from now on (without the application in hand).
    const std::vector<LauchpadItem>& read();
    // The root pages last read, with the controller's own commits since.
    const std::vector<LauchpadItem>& shown() const { return m_shown; }
    // True when the store holds something else than what is shown: a change made outside the controller, or one
    // that a commit merged in and the controller has not read yet.
    bool isStale() const;

    // An edit of the shown root pages; none writes nothing.
    using Edit = std::function<std::optional<std::vector<LauchpadItem>>(const std::vector<LauchpadItem>& shown)>;
    // Applies `edit` to the shown pages, merges the result into the store's current layout (mergeEditIntoStore),
    // hands it to the store and saves 0.5 s later (a newer commit replaces a pending save or retry). False when
    // the edit wrote nothing.
    bool commit(const Edit& edit);

    // The application the user holds off every page during a drag, or none. The first commit whose edit holds it
    // again ends this. Set while the layout shown still holds it, its place there is where the store keeps it
    // meanwhile; setting the same application again keeps that place.
    void setItemInHand(const std::optional<LauchpadItem>& item);

    // The store's hidden applications, as it holds them now.
    const std::vector<LauchpadItem>& hiddenApps() const;
    // Hides an application (the store saves at once, and keeps the hide when the save fails to write); throws the
    // store's error when it refused the hide.
    void hideApp(const LauchpadItem& item);
    // Asks the store for its delayed refresh of the installed applications.
    void requestInstalledAppsRefresh();
    // After an application was removed from the disk: scans the installed applications on a utility queue, then
    // on the main thread (while `context` lives) merges the scan into the store, saves at once and calls `done`
    // with the save's error, if any.
    void rescanAndSave(QObject* context, std::function<void(std::optional<QString> saveError)> done);
    // Calls `changed` (while `owner` lives) after every announced change of the store's root pages.
    void observeChanges(QObject* owner, std::function<void()> changed);
    // Why saves of the layout fail now, or none (the store's saveFailure: every save reports there, the
    // controller's, the settings window's and the quit's alike).
    const std::optional<QString>& saveFailure() const;
    // Whether saves are tried again while saveFailure is set: true when they fail to write, false when the layout
    // could not be encoded (no retry changes that) or none failed.
    bool isRetryingSaves() const;
    // The state file the store kept aside (its keptStateFile), or none.
    const std::optional<LauchpadItemManager::KeptStateFile>& keptStateFile() const;
    // Calls `changed` (while `owner` lives) each time saveFailure, isRetryingSaves or keptStateFile change.
    void observeSaveStatus(QObject* owner, std::function<void()> changed);

private:
    // `pages` without the application in hand.
    std::vector<LauchpadItem> withoutItemInHand(const std::vector<LauchpadItem>& pages) const;
    QSet<QString> itemInHandKeys() const;
    void scheduleSave(double delay);
    // Arms a save at the retry delay when saves fail to write and none is armed.
    void keepRetryArmed();

    LauchpadItemManager& m_store;
    std::function<void(const QString&)> m_printLine;
    std::vector<LauchpadItem> m_shown;
    std::vector<LauchpadItem> m_shownHiddenApps;
    std::optional<LauchpadItem> m_itemInHand;
    // The layout shown when the application was taken in hand: where the store keeps it until it is placed.
    std::vector<LauchpadItem> m_itemInHandOrigin;
    // The application in hand was gone from the store when it was taken off its page.
    bool m_itemInHandGone = false;
    // What the last commit found gone from the store since the layout was read.
    QSet<QString> m_goneSinceRead;
    std::shared_ptr<DispatchWorkItem> m_saveWorkItem;
    // m_saveWorkItem has not run yet, or ran and has not yet looked at the save status its write left.
    bool m_savePending = false;
    NotificationCenter::Token m_saveStatusObserver = 0;
};

} // namespace quill
