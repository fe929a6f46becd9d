#include "platform/ui/Workspace.h"

#include "platform/ApplicationFolders.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileStamp.h"
#include "platform/NativePath.h"
#include "platform/OpenFileLimit.h"
#include "platform/SystemError.h"
#include "platform/ui/ApplicationIcons.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quill {

namespace {

std::atomic<Workspace*> g_installed{nullptr};

// A scanned folder: its fingerprint and its entries, so that a change within the file system's timestamp
// granularity is still seen, and when the state was taken.
struct FolderState {
    QString path;
    FileStamp stamp;
    QStringList entries;
    struct timespec takenAt {};

    // A folder modified shortly before its state was taken may change again without a new modification time; only
    // then are its entries compared. An older one changes its stamp with every change, so a stat suffices and
    // every lookup does not list every folder again.
    bool isUnchanged() const
    {
        if (!(FileStamp::ofPath(path) == stamp))
            return false;
        return stamp.isSettled(takenAt) || entriesOf(path) == entries;
    }

    static QStringList entriesOf(const QString& path)
    {
        QStringList names = NativePath::entries(path);
        names.sort();
        return names;
    }
};

FolderState folderState(const QString& path)
{
    const struct timespec now = FileStamp::currentTime();
    FileStamp stamp = FileStamp::ofPath(path);
    return {path, stamp, FolderState::entriesOf(path), now};
}

// Starts `program` with `arguments` in `folder`, detached (its parent is gone at once, so no one has to wait for
// it), from the paths' own bytes: QProcess would pass a name that is not valid UTF-8 as other bytes. The error's
// description when it could not start.
std::optional<QString> startDetached(const QString& program, const QStringList& arguments, const QString& folder)
{
    // Everything the children use is made before the fork: between fork and exec only async-signal-safe calls.
    const auto programBytes = NativePath::systemPath(program);
    const auto folderBytes = NativePath::systemPath(folder);
    if (!programBytes || !folderBytes)
        return systemErrorText(ENOENT);
    std::vector<QByteArray> argumentBytes{*programBytes};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    // The grandchild writes why exec failed; a successful exec closes the pipe with nothing written.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return systemErrorText(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return systemErrorText(error);
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            restoreOpenFileLimitForExec();
            if (::chdir(folderBytes->constData()) == 0)
                ::execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof error))
        return systemErrorText(error);
    return std::nullopt;
}

} // namespace

struct SystemWorkspace::ApplicationIndex {
    struct Entry {
        QString path;
        double modified = 0;
        FileStamp info; // of Contents/Info.plist, to notice a bundle changed in place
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
        for (const QString& path : found.bundlePaths) {
            // The program ends: an index cut short is never taken for a whole one.
            if (globalQueuesEnding()) {
                built = false;
                return;
            }
            add(path);
        }
    }

    void add(const QString& path)
    {
        const auto bundle = Bundle::open(path);
        if (!bundle)
            return;
        const QString identifier = bundle->bundleIdentifier();
        if (identifier.isEmpty())
            return;
        const struct timespec time = FileStamp::ofPath(path).modified;
        const double modified = double(time.tv_sec) + double(time.tv_nsec) / 1e9;
        const auto existing = byIdentifier.constFind(identifier);
        if (existing != byIdentifier.constEnd() && !(modified > existing->modified))
            return;
        byIdentifier.insert(identifier, {path, modified, FileStamp::ofPath(path + QStringLiteral("/Contents/Info.plist"))});
    }

    QString lookup(const QString& identifier)
    {
        std::lock_guard lock(mutex);
        if (!isCurrent())
            build();
        auto found = byIdentifier.constFind(identifier);
        if (found != byIdentifier.constEnd() &&
            !(FileStamp::ofPath(found->path + QStringLiteral("/Contents/Info.plist")) == found->info)) {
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
    const QString name = NativePath::forDisplay(QFileInfo(bundlePath).fileName());
    const auto bundle = Bundle::open(bundlePath);
    if (!bundle)
        return QStringLiteral("“%1” is not an application bundle.").arg(name);
    const QString executableName = bundle->stringValue(QStringLiteral("CFBundleExecutable"));
    // The name comes from the bundle's Info.plist: it may only name a file in Contents/MacOS.
    if (executableName.isEmpty() || executableName.contains(QLatin1Char('/')) ||
        executableName == QLatin1String(".") || executableName == QLatin1String(".."))
        return QStringLiteral("“%1” names no executable.").arg(name);
    // Followed through every link, the program must still be a regular file in the bundle's own Contents/MacOS:
    // a linked MacOS folder or program may lead anywhere.
    const auto bundleFolder = NativePath::canonical(bundlePath);
    const auto program = NativePath::canonical(bundlePath + QStringLiteral("/Contents/MacOS/") + executableName);
    if (!bundleFolder || !program || NativePath::kindOf(*program) != NativePath::Kind::file ||
        !NativePath::isExecutable(*program) || !program->startsWith(*bundleFolder + QStringLiteral("/Contents/MacOS/")))
        return QStringLiteral("The executable of “%1” is missing or cannot be run.").arg(name);
    if (const auto error = startDetached(*program, arguments, QFileInfo(bundlePath).absoluteFilePath()))
        return QStringLiteral("“%1” could not be started: %2").arg(name, *error);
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
        uris << NativePath::fileUrl(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
        if (!folders.contains(info.absolutePath()))
            folders << info.absolutePath();
    }
    // Runs after the reply, when this workspace may be gone: it holds nothing of it.
    const auto openFolders = [folders] {
        for (const QString& folder : folders)
            QDesktopServices::openUrl(NativePath::fileUrl(folder));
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
