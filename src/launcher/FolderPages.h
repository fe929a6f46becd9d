#pragma once

// The rules of editing folders in the layout, as plain functions: what a folder's page entries become when its
// pages are written back, how the root pages change when a folder is written back or renamed, and what the end of
// an edit of a folder's title asks for.

#include "launcher/PageModel.h"
#include "model/LauchpadItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace quill {

// The title shown for a folder that has none.
inline const QString fallbackFolderTitle = QStringLiteral("Folder");

// A folder's title, or "Folder" when it has none.
QString displayedFolderTitle(const LauchpadItem& folder);

// The items of a folder's page entries, in order; entries that are not pages are skipped.
std::vector<LauchpadItem> folderItems(const LauchpadItem& folder);

// The item lists of a folder's page entries as they are stored (entries that are not pages are skipped); one
// empty page when there are none.
PageList storedFolderPages(const LauchpadItem& folder);

// The first item with `id` among the items of the root pages, one level deep (folders are not entered).
const LauchpadItem* findRootPageItem(const std::vector<LauchpadItem>& rootPages, const QString& id);

// The page entries of a folder whose pages are now `pages`: page n keeps the id of `oldEntries[n]`, else gets
// "<folderID>-page-<n>"; it keeps the old entry's title when there is one, else gets "Page <n+1>". Gap markers
// of a drag are left out: they are never stored.
std::vector<LauchpadItem> folderPageEntries(const QString& folderID, const std::vector<LauchpadItem>& oldEntries,
                                            const PageList& pages);

// The root pages with the first folder with `folder`'s id (items that are not folders are passed over) holding
// `entries`, keeping its id and its title (else `folder`'s title); when no entry holds an item, the folder is
// removed and its root page stays, empty or not. None when there is no such folder.
std::optional<std::vector<LauchpadItem>> rootPagesWritingFolder(const std::vector<LauchpadItem>& rootPages,
                                                                const LauchpadItem& folder,
                                                                const std::vector<LauchpadItem>& entries);

// The root pages with the first folder with `folderID` titled `title`; none when there is no such folder.
std::optional<std::vector<LauchpadItem>> rootPagesRenamingFolder(const std::vector<LauchpadItem>& rootPages,
                                                                 const QString& folderID, const QString& title);

// What ending an edit of the title field asks for: show the folder's title again (the text was blank), nothing
// (the text is the folder's title), or a rename to the trimmed text.
struct FolderTitleEdit {
    enum Kind { restore, unchanged, rename };
    Kind kind = unchanged;
    QString title;
    friend bool operator==(const FolderTitleEdit&, const FolderTitleEdit&) = default;
};
FolderTitleEdit folderTitleEdit(const std::optional<QString>& currentTitle, const QString& text);

} // namespace quill
