// The search state: which pages paging works on, and the search results cut into pages.

#include "launcher/LaunchpadViewController.h"

#include "launcher/SearchText.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "views/SearchFieldContainerView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>

namespace quill {

// True when no folder is shown and the search field's trimmed text is not empty, or the grid still shows the
// results of a query just erased (the root page comes back with the delayed search): paging and drags act on what
// the grid shows.
bool LaunchpadViewController::isSearchActive()
{
    return !isShowingFolder() &&
        (!trimmedSearchText(searchField()->text()).isEmpty() || m_search->rootPageIndexBeforeSearch());
}

int LaunchpadViewController::currentPageIndexForMode()
{
    return isSearchActive() ? m_search->pageIndex() : m_shownPages.pageIndex();
}

void LaunchpadViewController::setCurrentPageIndexForMode(int index)
{
    if (isSearchActive())
        m_search->setPageIndex(index);
    else
        m_shownPages.setPageIndex(index);
}

const PageList& LaunchpadViewController::currentPages()
{
    return isSearchActive() ? m_search->pages() : m_shownPages.pages();
}

void LaunchpadViewController::applySearch(const QString& text)
{
    const auto selected = selectedItemID();
    const auto showPage = [&] {
        takeUpItemsShown();
        reloadCollectionViewKeepingSelection(selected);
        updatePageControl();
    };
    if (isShowingFolder()) {
        showPage();
        return;
    }
    const QString query = trimmedSearchText(text);
    if (query.isEmpty()) {
        if (const std::optional<int> root = m_search->end())
            m_shownPages.setPageIndex(clampPageIndex(*root, m_shownPages.pages().size()));
        showPage();
        return;
    }
    std::vector<LauchpadItem> candidates = flattenItems(flattenPages(m_shownPages.pages()));
    if (m_configManager.showHiddenAppsInSearch.value()) {
        const auto hidden = flattenItems(m_shownLayout.hiddenApps());
        candidates.insert(candidates.end(), hidden.begin(), hidden.end());
    }
    std::vector<LauchpadItem> results;
    const QString queryKey = searchKey(query);
    for (const LauchpadItem& item : candidates)
        if (titleMatchesSearchKey(item.title(), queryKey))
            results.push_back(item);
    m_search->showResults(paginateBySettings(results), m_shownPages.pageIndex());
    showPage();
    if (!m_shownPages.items().empty()) {
        QPointer<LaunchpadViewController> weak(this);
        DispatchQueue::main().async([weak] {
            if (weak)
                weak->selectItem(0);
        });
    }
}

// Applies the search for `text` 0.2 s later, unless a newer text comes first.
void LaunchpadViewController::scheduleSearch(const QString& text)
{
    m_search->scheduleSearch(text, [this](const QString& query) { applySearch(query); });
}

void LaunchpadViewController::focusSearchField()
{
    if (isShowingFolder() || !searchFieldContainer()->isVisible() || searchField()->hasFocus())
        return;
    makeSearchFieldFirstResponder();
}

void LaunchpadViewController::makeSearchFieldFirstResponder()
{
    QGraphicsScene* scene = m_view->scene();
    if (!scene)
        return;
    scene->setFocusItem(searchField()->graphicsProxyWidget());
    searchField()->setFocus();
}

} // namespace quill
