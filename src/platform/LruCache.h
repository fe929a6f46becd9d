#pragma once

// A thread-safe memory cache with a count limit: when full, an insert evicts the least recently used entry.
// Lookups count as use; a limit of 0 keeps nothing. Values are returned by copy, so keep them cheap to copy
// (implicitly shared images, strings, shared pointers).

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quill {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t countLimit) : m_countLimit(countLimit) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    std::optional<Value> object(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->second;
    }

    void setObject(const Key& key, Value value)
    {
        std::lock_guard lock(m_mutex);
        if (m_countLimit == 0)
            return;
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            m_entries.splice(m_entries.begin(), m_entries, found->second);
            return;
        }
        if (m_entries.size() >= m_countLimit) {
            m_index.erase(m_entries.back().first);
            m_entries.pop_back();
        }
        m_entries.emplace_front(key, std::move(value));
        m_index.emplace(key, m_entries.begin());
    }

    // Stores the value only when that evicts nothing (the key is present, or the cache has room); false when it
    // did not store it. For filling a cache ahead of need without pushing out what is in use.
    bool setObjectIfRoom(const Key& key, Value value)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            return true;
        }
        if (m_entries.size() >= m_countLimit)
            return false;
        m_entries.emplace_front(key, std::move(value));
        m_index.emplace(key, m_entries.begin());
        return true;
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

    std::size_t countLimit() const { return m_countLimit; }

private:
    using Entries = std::list<std::pair<Key, Value>>;
    const std::size_t m_countLimit;
    mutable std::mutex m_mutex;
    Entries m_entries; // most recently used first
    std::unordered_map<Key, typename Entries::iterator, Hash> m_index;
};

} // namespace quill
