#pragma once

// The workspace: where an application with a given bundle identifier is installed, the icons of files, opening
// applications and addresses, and showing files in the file manager. `Workspace::shared()` is the system's
// (SystemWorkspace); tests install a fake of their own with `setShared`.

#include <QDBusConnection>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quill {

class Workspace {
public:
    virtual ~Workspace() = default;

    static Workspace& shared();
    // The caller keeps an installed workspace alive while it is installed; null restores the system's.
    static void setShared(Workspace* workspace);

    // Any thread. The location of the application bundle that reports `bundleIdentifier`, found in the
    // Applications folders; empty when none does.
    virtual QString urlForApplication(const QString& bundleIdentifier) = 0;
    // Any thread. The icon of the file at `path`, at its smallest representation at least `pixels` wide (else its
    // largest): an application bundle's own icon, else the generic application icon.
    virtual QImage iconForFile(const QString& path, int pixels) = 0;
    // Any thread. The icon of an application that has none of its own.
    virtual QImage genericApplicationIcon() = 0;
    // Main thread. Starts the application bundle's executable (Contents/MacOS/<CFBundleExecutable>) detached, with
    // `arguments` as its argument vector; no shell is involved. The error's description when it could not start.
    virtual std::optional<QString> openApplication(const QString& bundlePath, const QStringList& arguments = {}) = 0;
    // Main thread. Opens an address with the user's default handler; false when nothing could open it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Main thread. Shows the files selected in the file manager, or, when the file manager cannot select them,
    // opens their folders.
    virtual void revealInFileManager(const QStringList& paths) = 0;

    // Main thread. Decodes `iconForFile` on a global queue and hands the icon to `done` on the main thread, unless
    // `receiver` is gone by then.
    void loadIcon(const QString& path, int pixels, QObject* receiver, std::function<void(const QImage&)> done);
};

// The workspace of this system. Applications are looked up among the bundles that ApplicationFolders::walk finds
// in the standard Applications folders (the same ones the installed-application scan lists); the index is
// checked against the folders at every lookup and rebuilt when they changed. Of two bundles with the same
// identifier the one modified later wins, else the first found.
class SystemWorkspace final : public Workspace {
public:
    // `fileManagerBus` carries the file manager's "ShowItems" call (the session bus by default).
    explicit SystemWorkspace(QDBusConnection fileManagerBus = QDBusConnection::sessionBus());
    ~SystemWorkspace() override;

    QString urlForApplication(const QString& bundleIdentifier) override;
    QImage iconForFile(const QString& path, int pixels) override;
    QImage genericApplicationIcon() override;
    std::optional<QString> openApplication(const QString& bundlePath, const QStringList& arguments = {}) override;
    bool openUrl(const QUrl& url) override;
    void revealInFileManager(const QStringList& paths) override;

    // How many times the application index was built (for tests of its freshness).
    int indexBuildCount() const;

private:
    struct ApplicationIndex;
    std::unique_ptr<ApplicationIndex> m_index;
    QDBusConnection m_fileManagerBus;
};

} // namespace quill
