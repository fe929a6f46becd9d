#pragma once

// One node of the launcher's layout: the root pages, the folders with their pages, the applications, the
// placeholder slot of a drag and entries of kinds the launcher does not know are all LauchpadItem values.
// Items are plain values: a copy owns its texts, bytes and child arrays and never shares them with the source.
// Texts (ids, titles, bundle identifiers) compare and hash by their canonical (NFC) form, so a composed and a
// decomposed accented letter are the same text; the texts themselves are kept as they were given.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace quill {

class LauchpadItem {
public:
    // An application: its bundle identifier, the modification date of its bundle and a file bookmark of it.
    struct AppInfo {
        // Seconds from 1970-01-01 00:00:00 UTC to the reference date 2001-01-01 00:00:00 UTC, the origin of
        // the dates kept here.
        static constexpr double referenceDateSince1970 = 978307200.0;
        // The date that stands for "no known date": 0001-01-01 00:00:00 UTC (Julian), centuries before any
        // real modification date, in seconds since the reference date.
        static constexpr double distantPast = -63114076800.0;

        QString bundleID;
        // Seconds since the reference date, fraction kept.
        double modificationDate = 0;
        QByteArray bookmark;
    };
    // One page of the root grid or of a folder.
    struct Page {
        std::vector<LauchpadItem> items;
    };
    // A folder; its payload is its pages.
    struct Folder {
        std::vector<LauchpadItem> pages;
    };
    // A reserved empty slot, made while an icon is dragged over the grid.
    struct Placeholder {};
    // An entry of a kind the launcher does not know.
    struct Unknown {};

    // The alternatives in case order; the index of an alternative is the case number that hashing feeds.
    using Content = std::variant<Page, Folder, AppInfo, Placeholder, Unknown>;
    enum CaseNumber : std::size_t { pageCase = 0, folderCase = 1, appCase = 2, placeholderCase = 3, unknownCase = 4 };

    // Producers of layouts (the JSON reader and writer, the database import) refuse or drop items nested
    // deeper than this many levels, counting a root page as level 1. So no walk over a layout needs unbounded
    // recursion, and every layout they make can be written and read back. A real layout is four levels deep
    // (page, folder, folder page, application).
    static constexpr int maximumDepth = 128;

    LauchpadItem(QString id, std::optional<QString> title, Content content);

    const QString& id() const { return m_id; }
    const std::optional<QString>& title() const { return m_title; }
    // Renaming a folder assigns its title; an absent title and an empty one are different values.
    void setTitle(std::optional<QString> title) { m_title = std::move(title); }
    const Content& content() const { return m_content; }

    // Shortcuts into the content: the children of a page (its items) or of a folder (its pages), else null;
    // the application information of an application, else null.
    const std::vector<LauchpadItem>* children() const;
    const AppInfo* appInfo() const;

    friend bool operator==(const LauchpadItem& a, const LauchpadItem& b);

private:
    QString m_id;
    std::optional<QString> m_title;
    Content m_content;
};

// Equality checks ids, then titles (both absent, or both present and equal), then contents: the same case,
// child arrays equal position by position, and for applications the bundle identifier, the exact stored date
// and the bookmark bytes. Placeholders are all equal, and so are unknown entries.
bool operator==(const LauchpadItem::AppInfo& a, const LauchpadItem::AppInfo& b);
bool operator==(const LauchpadItem::Page& a, const LauchpadItem::Page& b);
bool operator==(const LauchpadItem::Folder& a, const LauchpadItem::Folder& b);
inline bool operator==(LauchpadItem::Placeholder, LauchpadItem::Placeholder) { return true; }
inline bool operator==(LauchpadItem::Unknown, LauchpadItem::Unknown) { return true; }

// Hashing, consistent with equality. An item feeds its id, a byte 0 for an absent title or a byte 1 and the
// title, then its content: the case number, then the child count and the children, or the application's bundle
// identifier, date and bookmark. Application information alone hashes as those three values.
size_t qHash(const LauchpadItem& item, size_t seed = 0);
size_t qHash(const LauchpadItem::Content& content, size_t seed = 0);
size_t qHash(const LauchpadItem::AppInfo& info, size_t seed = 0);

// The canonical (NFC) form of a text, the form in which texts of the layout are compared and hashed. Sets and
// maps keyed by ids or bundle identifiers key on this form too.
QString canonicalText(const QString& text);
// Whether two texts are canonically equivalent.
bool sameText(const QString& a, const QString& b);

} // namespace quill

template <>
struct std::hash<quill::LauchpadItem> {
    size_t operator()(const quill::LauchpadItem& item) const { return quill::qHash(item); }
};
