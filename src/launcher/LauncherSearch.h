#pragma once

// The search's own state: the results cut into pages, the page shown among them, the root page the search started
// on, and the delayed search of the latest keystroke. The launcher controller asks it which pages paging works on
// while a search runs; what matches a query and how results are paginated are the controller's.

#include "launcher/PageModel.h"
#include "platform/Dispatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quill {

class LauncherSearch : public QObject {
    Q_OBJECT

public:
    explicit LauncherSearch(QObject* parent = nullptr) : QObject(parent) {}
    ~LauncherSearch() override;

    static constexpr double searchDebounceDelay = 0.2;

    const PageList& pages() const { return m_searchPages; }
    int pageIndex() const { return m_searchPageIndex; }
    void setPageIndex(int index) { m_searchPageIndex = index; }
    // The root page shown when the search began; none while no search runs.
    std::optional<int> rootPageIndexBeforeSearch() const { return m_rootPageIndexBeforeSearch; }

    // Runs `apply` with `text` 0.2 s later, unless a newer text comes first.
    void scheduleSearch(const QString& text, std::function<void(const QString&)> apply);
    // A query's results: shown from their first page. The first query of a search remembers `rootPageIndex`.
    void showResults(PageList results, int rootPageIndex);
    // The query was emptied: the results go, and the root page shown before the search comes back (none when
    // no search had begun).
    std::optional<int> end();

private:
    PageList m_searchPages;
    int m_searchPageIndex = 0;
    std::optional<int> m_rootPageIndexBeforeSearch;
    DispatchWorkItemPtr m_searchDebounceWorkItem;
};

} // namespace quill
