/*
 * Finds a folder title from the category that application bundles declare. A bundle is opened at a
 * path, its category value read as text, the prefix removed and the rest matched against a table
 * of localized names. An unknown rest is shown with its first grapheme upper-cased.
 * defaultFolderName walks the items in order, trying each application's resolved bookmark path and
 * then the path the workspace gives for its identifier, and falls back to Utilities.
 */
#include "launcher/FolderNaming.h"

#include "model/LocalizedStrings.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/ui/Workspace.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <utility>

namespace quill {

namespace {

const QString categoryPrefix = QStringLiteral("public.app-category.");
const QString categoryKey = QStringLiteral("LSApplicationCategoryType");

using CategoryText = const QString& (*)();

// In the order they are compared.
const std::array<std::pair<const char*, CategoryText>, 21> knownCategories{{
    {"business", &LocalizedStrings::categoryBusiness},
    {"developer-tools", &LocalizedStrings::categoryDeveloper},
    {"education", &LocalizedStrings::categoryEducation},
    {"entertainment", &LocalizedStrings::categoryEntertainment},
    {"finance", &LocalizedStrings::categoryFinance},
    {"games", &LocalizedStrings::categoryGames},
    {"graphics-design", &LocalizedStrings::categoryGraphics},
    {"healthcare-fitness", &LocalizedStrings::categoryHealthAndFitness},
    {"lifestyle", &LocalizedStrings::categoryLifestyle},
    {"medical", &LocalizedStrings::categoryMedical},
    {"music", &LocalizedStrings::categoryMusic},
    {"news", &LocalizedStrings::categoryNews},
    {"photography", &LocalizedStrings::categoryPhotography},
    {"productivity", &LocalizedStrings::categoryProductivity},
    {"reference", &LocalizedStrings::categoryReference},
    {"social-networking", &LocalizedStrings::categorySocial},
    {"sports", &LocalizedStrings::categorySports},
    {"travel", &LocalizedStrings::categoryTravel},
    {"utilities", &LocalizedStrings::categoryUtilities},
    {"video", &LocalizedStrings::categoryVideo},
    {"weather", &LocalizedStrings::categoryWeather},
}};

// An empty path gives none before any bundle is opened.
std::optional<QString> folderNameAt(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    if (const auto category = applicationCategory(path))
        return folderNameForCategory(*category);
    return std::nullopt;
}

} // namespace

std::optional<QString> folderNameForCategory(const QString& category)
{
    QString rest = category;
    // For example, "public.app-category.games" leaves "games", which matches the table.
    // "Public.App-category.games" keeps its prefix because the removal is case-sensitive, matches
    // nothing and comes back unchanged, its first letter already upper-case.
    rest.remove(categoryPrefix, Qt::CaseSensitive);
    if (rest.isEmpty())
        return std::nullopt;
    const QString lowered = rest.toLower();
    for (const auto& [id, text] : knownCategories)
        if (lowered == QLatin1String(id))
            return text();
    // The first character as the reader sees it (a letter with its marks, a pair of surrogates) is upper-cased,
    // which may make it longer (a sharp s); the rest stays as it is.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    // toNextBoundary gives the end of the first grapheme, for example 2 for "e" plus a combining
    // acute, so both are upper-cased together. The max keeps at least one code unit.
    const qsizetype first = std::max<qsizetype>(1, graphemes.toNextBoundary());
    return rest.left(first).toUpper() + rest.mid(first);
}

std::optional<QString> applicationCategory(const QString& path)
{
    const auto bundle = Bundle::open(path);
    if (!bundle)
        return std::nullopt;
    const QVariant value = bundle->objectForInfoDictionaryKey(categoryKey);
    // A value of another type, such as a number or a list, counts as no category and is not
    // converted.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString defaultFolderName(const std::vector<LauchpadItem>& items, Workspace& workspace)
{
    for (const LauchpadItem& item : items) {
        const LauchpadItem::AppInfo* app = item.appInfo();
        // Items without application info add nothing to the title.
        if (!app)
            continue;
        // A bookmark that is stale still names the bundle it leads to.
        if (const auto resolved = Bookmark::resolve(app->bookmark))
            if (const auto name = folderNameAt(resolved->path))
                return *name;
        // This is tried even when the bookmark resolved, if that bundle gave no name.
        if (const auto name = folderNameAt(workspace.urlForApplication(app->bundleID)))
            return *name;
    }
    // This is reached for an empty list too.
    return LocalizedStrings::categoryUtilities();
}

QString defaultFolderName(const std::vector<LauchpadItem>& items)
{
    return defaultFolderName(items, Workspace::shared());
}

} // namespace quill
