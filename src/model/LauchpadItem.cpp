/*
 * Gives LauchpadItem its accessors, equality and hashing. Equality compares texts with sameText
 * and contents through the variant's own equality, which picks the operator for each alternative.
 * Hashing walks the same tree through one Hasher, feeding texts in canonical form so that items
 * equal under sameText hash alike. Children are fed depth first in their stored order, so
 * reordering them changes the hash, as it changes equality.
 */
#include "model/LauchpadItem.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdint>

namespace quill {

namespace {

// Feeds values into one hash, in the order in which they come.
class Hasher {
public:
    // The seed is the starting state, so the same item hashed with two seeds gives two results.
    explicit Hasher(size_t seed) : m_state(seed) {}

    void feed(size_t value)
    {
        // Mixing step of a 64-bit multiplicative hash: every fed value changes every bit of the state.
        std::uint64_t x = std::uint64_t(m_state) ^ (std::uint64_t(value) + 0x9e3779b97f4a7c15ULL);
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        m_state = size_t(x ^ (x >> 31));
    }
    // The canonical form is hashed, not the text as kept, so two texts that sameText calls equal
    // feed the same value.
    void text(const QString& value) { feed(::qHash(canonicalText(value))); }
    void appInfo(const LauchpadItem::AppInfo& info)
    {
        text(info.bundleID);
        feed(::qHash(info.modificationDate)); // Qt maps -0.0 to 0.0, as equality does
        feed(::qHash(info.bookmark));
    }
    void items(const std::vector<LauchpadItem>& children)
    {
        // The count keeps nested lists apart: folder pages [A] then [] feed 2, 0, 1, A, 0, 0,
        // while [] then [A] feed 2, 0, 0, 0, 1, A; without counts both would feed only A.
        feed(children.size());
        for (const LauchpadItem& child : children)
            item(child);
    }
    void content(const LauchpadItem::Content& content)
    {
        // The case number first makes a page and a folder with the same children hash differently.
        feed(content.index());
        if (const auto* page = std::get_if<LauchpadItem::Page>(&content))
            items(page->items);
        else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&content))
            items(folder->pages);
        else if (const auto* info = std::get_if<LauchpadItem::AppInfo>(&content))
            appInfo(*info);
    }
    void item(const LauchpadItem& item)
    {
        text(item.id());
        // The 0 or 1 marker keeps an absent title apart from a present empty one.
        if (item.title()) {
            feed(1);
            text(*item.title());
        } else {
            feed(0);
        }
        content(item.content());
    }
    size_t result() const { return m_state; }

private:
    size_t m_state;
};

} // namespace

LauchpadItem::LauchpadItem(QString id, std::optional<QString> title, Content content)
    : m_id(std::move(id)), m_title(std::move(title)), m_content(std::move(content))
{
}

// The pointer points into this item's content, so it is valid only while the item lives and its
// content is not replaced.
const std::vector<LauchpadItem>* LauchpadItem::children() const
{
    if (const auto* page = std::get_if<Page>(&m_content))
        return &page->items;
    if (const auto* folder = std::get_if<Folder>(&m_content))
        return &folder->pages;
    return nullptr;
}

const LauchpadItem::AppInfo* LauchpadItem::appInfo() const { return std::get_if<AppInfo>(&m_content); }

bool operator==(const LauchpadItem& a, const LauchpadItem& b)
{
    if (!sameText(a.m_id, b.m_id))
        return false;
    if (a.m_title.has_value() != b.m_title.has_value() || (a.m_title && !sameText(*a.m_title, *b.m_title)))
        return false;
    // Variant equality compares the case index first, then the two alternatives with the operators
    // below.
    return a.m_content == b.m_content;
}

bool operator==(const LauchpadItem::AppInfo& a, const LauchpadItem::AppInfo& b)
{
    return sameText(a.bundleID, b.bundleID) && a.modificationDate == b.modificationDate && a.bookmark == b.bookmark;
}

bool operator==(const LauchpadItem::Page& a, const LauchpadItem::Page& b) { return a.items == b.items; }

bool operator==(const LauchpadItem::Folder& a, const LauchpadItem::Folder& b) { return a.pages == b.pages; }

size_t qHash(const LauchpadItem& item, size_t seed)
{
    Hasher hasher(seed);
    hasher.item(item);
    return hasher.result();
}

size_t qHash(const LauchpadItem::Content& content, size_t seed)
{
    Hasher hasher(seed);
    hasher.content(content);
    return hasher.result();
}

size_t qHash(const LauchpadItem::AppInfo& info, size_t seed)
{
    Hasher hasher(seed);
    hasher.appInfo(info);
    return hasher.result();
}

QString canonicalText(const QString& text)
{
    // ASCII text is its own canonical form; most ids and bundle identifiers are ASCII.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? text : text.normalized(QString::NormalizationForm_C);
}

// The direct comparison first skips normalising when both texts already match code unit by code
// unit.
bool sameText(const QString& a, const QString& b) { return a == b || canonicalText(a) == canonicalText(b); }

} // namespace quill
