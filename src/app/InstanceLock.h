#pragma once

// The lock that makes a start of this program the one running launcher of its user: a file lock (flock) on a file
// in the program's data folder, which only the user can reach. The kernel lets it go when the process ends in any
// way, so a crashed start never leaves it taken. The file is not followed when it is a link. Needs no application
// object.

#include <QString>

namespace quill {

class InstanceLock {
public:
    // "Quillspan/com.zentrova.Quillspan.lock" in the user's data folder.
    static QString standardPath();

    enum class State { held, heldByAnother, failed };

    // Tries to take the lock at `path` (its folder made when missing) without waiting.
    explicit InstanceLock(const QString& path = standardPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    // Why the lock could not be had (for `failed`).
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    State m_state = State::failed;
    QString m_error;
};

} // namespace quill
