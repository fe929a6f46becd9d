#pragma once

// The title of a folder made from applications: the human-readable, localized name of the category their bundles
// declare under "LSApplicationCategoryType" (e.g. "public.app-category.productivity"). Category values come from
// other applications' bundles: they are plain text, never read as markup, and may be of any length.

#include "model/LauchpadItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace quill {

class Workspace;

// The localized name of one category value: every "public.app-category." removed (case-sensitively), then the
// rest compared, lower-cased, with the known categories; an unknown rest is shown with its first character
// upper-cased. None when nothing is left after the removal.
std::optional<QString> folderNameForCategory(const QString& category);

// The category value declared by the application bundle at `path`; none when there is no bundle there or the value
// is not text.
std::optional<QString> applicationCategory(const QString& path);

// The title for a new folder of `items`: for each application in order, the category of the bundle its bookmark
// resolves to, else of the bundle the workspace finds for its identifier; the first that gives a name wins. When
// none does, the localized "Utilities".
QString defaultFolderName(const std::vector<LauchpadItem>& items, Workspace& workspace);
QString defaultFolderName(const std::vector<LauchpadItem>& items);

} // namespace quill
