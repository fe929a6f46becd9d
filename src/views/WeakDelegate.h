#pragma once

// A delegate held weakly. A delegate that is also a QObject is forgotten when it is destroyed; any other delegate
// must be cleared by its owner before it goes away. Read it at the moment of each call.

#include <QObject>
#include <QPointer>

namespace quill {

template <typename Interface>
class WeakDelegate {
public:
    WeakDelegate& operator=(Interface* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        m_isObject = m_object != nullptr;
        return *this;
    }

    Interface* get() const { return m_isObject && !m_object ? nullptr : m_delegate; }

private:
    Interface* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};

} // namespace quill
