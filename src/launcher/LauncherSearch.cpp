/*
 * Holds the search pages and the root page shown before the search, and debounces queries through
 * one work-item slot that each new keystroke reuses.
 */
#include "launcher/LauncherSearch.h"

#include "launcher/MainQueueWork.h"

namespace quill {

LauncherSearch::~LauncherSearch()
{
    // Cancels the pending search, so `apply` does not run after this object is gone.
    cancelWorkItem(m_searchDebounceWorkItem);
}

void LauncherSearch::scheduleSearch(const QString& text, std::function<void(const QString&)> apply)
{
    // The text and `apply` are moved into the delayed closure, which runs after
    // searchDebounceDelay unless a newer call takes the slot.
    scheduleWorkItem(*this, m_searchDebounceWorkItem, searchDebounceDelay,
                     [text, apply = std::move(apply)] { apply(text); });
}

void LauncherSearch::showResults(PageList results, int rootPageIndex)
{
    // Only the first results of a search record the root page; later queries keep it.
    if (!m_rootPageIndexBeforeSearch)
        m_rootPageIndexBeforeSearch = rootPageIndex;
    m_searchPages = std::move(results);
    m_searchPageIndex = 0;
}

std::optional<int> LauncherSearch::end()
{
    // The root page is read before the reset so that it can be returned.
    const std::optional<int> root = m_rootPageIndexBeforeSearch;
    m_rootPageIndexBeforeSearch.reset();
    m_searchPages.clear();
    m_searchPageIndex = 0;
    return root;
}

} // namespace quill
