#pragma once

// An X display of a test's own: a virtual X server (Xvfb) on a free display number, optionally with an EWMH window
// manager (openbox) on it, so that tests of window management and focus neither disturb nor are disturbed by
// other tests on the shared display. Both are stopped when it goes away.

#include "platform/ui/XConnection.h"

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>

#include <memory>

namespace quill::test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize size = QSize(1920, 1080), bool withWindowManager = true);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Why it could not be made (no Xvfb, no openbox, ...); empty when it runs.
    QString problem() const { return m_problem; }
    // ":N"
    QByteArray name() const { return m_name; }
    // The window manager's process (0 without one), for a test that holds it up (SIGSTOP) to see what a late
    // window manager does.
    qint64 windowManagerProcessId() const { return m_windowManager ? m_windowManager->processId() : 0; }

private:
    bool startServer(QSize size);
    bool startWindowManager();

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QByteArray m_name;
    QString m_problem;
};

// Makes (without mapping) a top-level window of 400 x 300 that another program would own: its _NET_WM_PID is
// `pid` and its WM_CLASS class `wmClass` (neither set when 0 or empty), its WM_CLIENT_LEADER `leader` (when not 0).
quint32 makeClientWindow(const XConnection& x, qint64 pid, const QByteArray& wmClass, quint32 leader = 0);
// Makes and maps such a window; with `desktop`, a desktop-type window.
quint32 mapClientWindow(const XConnection& x, qint64 pid, const QByteArray& wmClass, bool desktop = false,
                        quint32 leader = 0);

} // namespace quill::test
