/*
 * Turns the launcher's page tree into indented text, one line per item, by walking it depth first.
 * itemTreeLines writes each root page itself, then appendItem and appendChildren call each other,
 * adding two blanks of indent per level. dumpItemTree joins the finished lines and writes them
 * through debugLine.
 */
#include "app/ItemTreeDump.h"

#include "platform/Log.h"

namespace quill {

namespace {

QString titleText(const LauchpadItem& item) { return item.title().value_or(QStringLiteral("nil")); }

// Declared ahead because appendItem and appendChildren each call the other.
void appendChildren(QStringList& lines, const LauchpadItem& item, const QString& indent);

// Chooses the line by the alternative the content variant holds. For example, a root page holding
// a folder that has one page with one app gives "Page", then "  Folder", then "    FolderPage" and
// "      App".
void appendItem(QStringList& lines, const LauchpadItem& item, const QString& indent)
{
    switch (item.content().index()) {
    case LauchpadItem::pageCase:
        lines << indent + QStringLiteral("Page ") + item.id() + QStringLiteral(" title=") + titleText(item);
        appendChildren(lines, item, indent + QStringLiteral("  "));
        break;
    case LauchpadItem::folderCase:
        lines << indent + QStringLiteral("Folder ") + item.id() + QStringLiteral(" title=") + titleText(item);
        // A folder's pages are written here rather than through appendItem, so they get the
        // FolderPage label and their own items go four blanks deeper than the folder.
        for (const LauchpadItem& page : *item.children()) {
            lines << indent + QStringLiteral("  FolderPage ") + page.id() + QStringLiteral(" title=") +
                         titleText(page);
            appendChildren(lines, page, indent + QStringLiteral("    "));
        }
        break;
    case LauchpadItem::appCase:
        lines << indent + QStringLiteral("App ") + item.id() + QStringLiteral(" bundle=") + item.appInfo()->bundleID;
        break;
    case LauchpadItem::placeholderCase:
        lines << QStringLiteral("placeholder");
        break;
    default:
        lines << indent + QStringLiteral("Unknown ") + item.id();
        break;
    }
}

// The items of a page or the pages of a folder; other kinds have none.
void appendChildren(QStringList& lines, const LauchpadItem& item, const QString& indent)
{
    // children() gives a pointer that is null for kinds without children, so an app or a
    // placeholder adds no lines here.
    if (const auto* children = item.children())
        for (const LauchpadItem& child : *children)
            appendItem(lines, child, indent);
}

} // namespace

QStringList itemTreeLines(const std::vector<LauchpadItem>& rootPages)
{
    QStringList lines;
    for (const LauchpadItem& root : rootPages) {
        lines << QStringLiteral("Page ") + root.id() + QStringLiteral(" title=") + titleText(root);
        appendChildren(lines, root, QStringLiteral("  "));
    }
    return lines;
}

void dumpItemTree(const std::vector<LauchpadItem>& rootPages)
{
    // One write for the whole tree: a large layout prints hundreds of lines at every start.
    const QStringList lines = itemTreeLines(rootPages);
    // An empty layout writes nothing at all, not an empty line.
    if (!lines.isEmpty())
        debugLine(lines.join(QLatin1Char('\n')));
}

} // namespace quill
