#include "platform/ui/Workspace.h"

#include "platform/ApplicationFolders.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/ui/ApplicationIcons.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace quill {

namespace {

std::atomic<Workspace*> g_installed{nullptr};

// What changes when a file or folder is replaced, renamed over or modified: inode, size and modification time.
struct Fingerprint {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, quint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

double modificationTime(const Fingerprint& print) { return double(print.seconds) + double(print.nanoseconds) / 1e9; }

// A scanned folder: its fingerprint and its entries, so that a change within the file system's timestamp
// granularity is still seen, and when the state was taken.
struct FolderState {
    QString path;
    Fingerprint print;
    QStringList entries;
    double takenAt = 0;

    // A folder modified shortly before its state was taken may change again without a new modification time; only
    // then are its entries compared. An older one changes its fingerprint with every change, so a stat suffices
    // and every lookup does not list every folder again.
    bool isUnchanged() const
    {
        constexpr double timestampGranularity = 2;
        if (!(fingerprint(path) == print))
            return false;
        return modificationTime(print) < takenAt - timestampGranularity || entriesOf(path) == entries;
    }

    static QStringList entriesOf(const QString& path)
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }
};

FolderState folderState(const QString& path)
{
    const double now = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count()) / 1e9;
    return {path, fingerprint(path), FolderState::entriesOf(path), now};
}

} // namespace

struct SystemWorkspace::ApplicationIndex {
    struct Entry {
        QString path;
        double modified = 0;
        Fingerprint info; // of Contents/Info.plist, to notice a bundle changed in place
    };

    std::mutex mutex;
    bool built = false;
    int buildCount = 0;
    std::vector<FolderState> folders;
    QHash<QString, Entry> byIdentifier;

    bool isCurrent() const
    {
        if (!built)
            return false;
        return std::all_of(folders.begin(), folders.end(), [](const FolderState& folder) { return folder.isUnchanged(); });
    }

    void build()
    {
        ++buildCount;
        built = true;
        folders.clear();
        byIdentifier.clear();
        // Each folder's state is taken before it is listed, so a change made while the walk runs is seen later.
        const ApplicationFolders::Contents found = ApplicationFolders::walk(
            ApplicationFolders::standardRoots(), [this](const QString& folder) { folders.push_back(folderState(folder)); });
        for (const QString& path : found.bundlePaths)
            add(path);
    }

    void add(const QString& path)
    {
        const auto bundle = Bundle::open(path);
        if (!bundle)
            return;
        const QString identifier = bundle->bundleIdentifier();
        if (identifier.isEmpty())
            return;
        const double modified = modificationTime(fingerprint(path));
        const auto existing = byIdentifier.constFind(identifier);
        if (existing != byIdentifier.constEnd() && !(modified > existing->modified))
            return;
        byIdentifier.insert(identifier, {path, modified, fingerprint(path + QStringLiteral("/Contents/Info.plist"))});
    }

    QString lookup(const QString& identifier)
    {
        std::lock_guard lock(mutex);
        if (!isCurrent())
            build();
        auto found = byIdentifier.constFind(identifier);
        if (found != byIdentifier.constEnd() &&
            !(fingerprint(found->path + QStringLiteral("/Contents/Info.plist")) == found->info)) {
            build();
            found = byIdentifier.constFind(identifier);
        }
        return found == byIdentifier.constEnd() ? QString() : found->path;
    }
};

Workspace& Workspace::shared()
{
    if (Workspace* installed = g_installed.load())
        return *installed;
    static SystemWorkspace system;
    return system;
}

void Workspace::setShared(Workspace* workspace) { g_installed.store(workspace); }

void Workspace::loadIcon(const QString& path, int pixels, QObject* receiver, std::function<void(const QImage&)> done)
{
    // The guard is made and read on the main thread only; the worker merely carries it.
    auto guard = std::make_shared<QPointer<QObject>>(receiver);
    DispatchQueue::global(QualityOfService::UserInitiated).async([this, path, pixels, guard, done = std::move(done)] {
        QImage icon = iconForFile(path, pixels);
        DispatchQueue::main().async([guard, done, icon = std::move(icon)] {
            if (*guard)
                done(icon);
        });
    });
}

SystemWorkspace::SystemWorkspace(QDBusConnection fileManagerBus)
    : m_index(std::make_unique<ApplicationIndex>()), m_fileManagerBus(std::move(fileManagerBus))
{
}

SystemWorkspace::~SystemWorkspace() = default;

QString SystemWorkspace::urlForApplication(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return {};
    return m_index->lookup(bundleIdentifier);
}

int SystemWorkspace::indexBuildCount() const
{
    std::lock_guard lock(m_index->mutex);
    return m_index->buildCount;
}

QImage SystemWorkspace::iconForFile(const QString& path, int pixels)
{
    if (const auto bundle = Bundle::open(path)) {
        const QString iconFile = ApplicationIcons::iconFilePath(*bundle);
        if (!iconFile.isEmpty()) {
            const QImage icon = ApplicationIcons::decode(iconFile, pixels);
            if (!icon.isNull())
                return icon;
        }
    }
    return genericApplicationIcon();
}

QImage SystemWorkspace::genericApplicationIcon() { return ApplicationIcons::imageNamed(QStringLiteral("generic_app")); }

std::optional<QString> SystemWorkspace::openApplication(const QString& bundlePath, const QStringList& arguments)
{
    const QString name = QFileInfo(bundlePath).fileName();
    const auto bundle = Bundle::open(bundlePath);
    if (!bundle || !QFileInfo(bundlePath).isDir())
        return QStringLiteral("“%1” is not an application bundle.").arg(name);
    const QString executableName = bundle->stringValue(QStringLiteral("CFBundleExecutable"));
    // The name comes from the bundle's Info.plist: it may only name a file in Contents/MacOS.
    if (executableName.isEmpty() || executableName.contains(QLatin1Char('/')) ||
        executableName == QLatin1String(".") || executableName == QLatin1String(".."))
        return QStringLiteral("“%1” names no executable.").arg(name);
    // Followed through every link, the program must still be a regular file in the bundle's own Contents/MacOS:
    // a linked MacOS folder or program may lead anywhere.
    const QString ownFolder = QDir(bundlePath).canonicalPath() + QStringLiteral("/Contents/MacOS/");
    const QFileInfo program(
        QFileInfo(bundlePath + QStringLiteral("/Contents/MacOS/") + executableName).canonicalFilePath());
    if (!program.isFile() || !program.isExecutable() || !program.filePath().startsWith(ownFolder))
        return QStringLiteral("The executable of “%1” is missing or cannot be run.").arg(name);

    QProcess process;
    process.setProgram(program.filePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(bundlePath).absoluteFilePath());
    if (!process.startDetached())
        return QStringLiteral("“%1” could not be started: %2").arg(name, process.errorString());
    return std::nullopt;
}

bool SystemWorkspace::openUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

void SystemWorkspace::revealInFileManager(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    QStringList folders;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        uris << QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
        if (!folders.contains(info.absolutePath()))
            folders << info.absolutePath();
    }
    // Runs after the reply, when this workspace may be gone: it holds nothing of it.
    const auto openFolders = [folders] {
        for (const QString& folder : folders)
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    if (!m_fileManagerBus.isConnected()) {
        openFolders();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    constexpr int timeoutMilliseconds = 5000;
    auto* watcher =
        new QDBusPendingCallWatcher(m_fileManagerBus.asyncCall(call, timeoutMilliseconds), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolders](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openFolders();
        w->deleteLater();
    });
}

} // namespace quill
