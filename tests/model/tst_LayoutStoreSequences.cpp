// Seeded random orderings of what users and other programs do to the layout store and its file: edits, the
// launcher's saves and retries, quits, kills and starts, beside backups copied in, touches, mode changes, links,
// removal, damage and a full disk. After every step a plain model of what the user did and what was put in place
// says what must have survived. A failing sequence prints its seed and its steps as a story;
// QUILLSPAN_SEQUENCE_SEED=<n> runs that seed alone, QUILLSPAN_SEQUENCES=<n> runs n sequences (from the seed
// QUILLSPAN_SEQUENCE_FIRST_SEED, 1 by default).

#include "HostileFiles.h"
#include "TestMain.h"

#include "model/LauchpadItemManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quill;
using Manager = LauchpadItemManager;
using State = Manager::SavedState;
using Items = std::vector<LauchpadItem>;

namespace {

const QStringList kAppNames{"Mail",    "Notes",   "Budget", "Calendar", "Photos",   "Music",  "Maps",
                            "Clock",   "Weather", "Books",  "Chess",    "Terminal", "Editor", "Camera"};

LauchpadItem appItem(const QString& name)
{
    const QString id = "app." + name.toLower();
    return LauchpadItem(id, name, LauchpadItem::AppInfo{id, 700000000.5, {}});
}

LauchpadItem page(const QString& id, Items items) { return LauchpadItem(id, id, LauchpadItem::Page{std::move(items)}); }

const Items& itemsOf(const LauchpadItem& entry) { return std::get<LauchpadItem::Page>(entry.content()).items; }

QString nameOf(const LauchpadItem& item) { return item.title().value_or(item.id()); }

// A layout as one line: "Mail Notes | Budget Work{Maps Clock}" (pages apart by bars); hidden ones after "hidden:".
QString describe(const State& state)
{
    const std::function<QString(const Items&)> line = [&line](const Items& entries) {
        QStringList pages;
        for (const LauchpadItem& entry : entries) {
            QStringList words;
            for (const LauchpadItem& item : itemsOf(entry)) {
                if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content()))
                    words << nameOf(item) + "{" + line(folder->pages) + "}";
                else
                    words << nameOf(item);
            }
            pages << words.join(' ');
        }
        return pages.join(" | ");
    };
    QStringList hidden;
    for (const LauchpadItem& item : state.hiddenApps)
        hidden << nameOf(item);
    return "[" + line(state.rootPages) + (hidden.isEmpty() ? QString() : "; hidden: " + hidden.join(' ')) + "]";
}

std::optional<State> decoded(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return Manager::decodeState(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A broken rule, with what the model expected.
struct Broken : std::runtime_error {
    explicit Broken(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Another process copying a file in, a piece at a time through one open file (as `cat` into it does), with pauses
// between the pieces for whatever else happens meanwhile. It is ended whatever happens.
class PiecewiseCopy {
public:
    PiecewiseCopy(const QString& target, const QByteArray& bytes, int pieces) : m_bytes(bytes)
    {
        for (int i = 1; i < pieces; ++i)
            m_cuts << bytes.size() * i / pieces;
        m_cuts << bytes.size();
        m_cat.setStandardOutputFile(target, QIODevice::Truncate);
        m_cat.start(QStringLiteral("cat"), QStringList());
        if (!m_cat.waitForStarted())
            throw Broken("could not start cat");
    }
    ~PiecewiseCopy()
    {
        if (m_cat.state() != QProcess::NotRunning) {
            m_cat.kill();
            m_cat.waitForFinished();
        }
    }
    // Writes the next piece and waits until the copier has written it to the file; whether the copy is done.
    bool next()
    {
        const qsizetype from = m_written;
        m_written = m_cuts.takeFirst();
        m_cat.write(m_bytes.mid(from, m_written - from));
        m_cat.waitForBytesWritten();
        const QString position = QStringLiteral("/proc/%1/fdinfo/1").arg(m_cat.processId());
        for (int tries = 0; writtenByCopier(position) != m_written; ++tries) {
            if (tries > 5000)
                throw Broken("cat did not write its piece");
            QThread::usleep(200);
        }
        if (!m_cuts.isEmpty())
            return false;
        m_cat.closeWriteChannel();
        if (!m_cat.waitForFinished() || m_cat.exitCode() != 0)
            throw Broken("cat did not end well");
        return true;
    }

private:
    static qint64 writtenByCopier(const QString& fdinfo)
    {
        QFile info(fdinfo);
        if (!info.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = info.readAll();
        const qsizetype at = text.indexOf("pos:");
        return at < 0 ? -1 : text.mid(at + 4, text.indexOf('\n', at) - at - 4).trimmed().toLongLong();
    }

    QByteArray m_bytes;
    QList<qsizetype> m_cuts;
    qsizetype m_written = 0;
    QProcess m_cat;
};

// Something put in place of the state file from outside: a backup, a copy still under way, damage; or the file the
// store found at its start and could not open, which it may keep aside as one put there.
struct OutsideContent {
    QString what;
    QByteArray bytes;
    std::optional<State> layout; // when it decodes
    bool whole = true;           // false while a piecewise copy of it goes on
    bool takenIn = false;        // the launcher showed its layout
    bool gone = false;           // written over or removed by another program
    QString keptAs;              // the kept file that holds it
};

// One sequence over a folder of its own.
class Sequence {
public:
    Sequence(quint64 seed, bool fullDisks) : m_random(seed)
    {
        if (fullDisks) {
            m_disk.emplace(disk(), 1 << 20);
            if (!m_disk->problem().isEmpty())
                throw Broken(m_disk->problem());
        }
        installDispatchClock(&m_clock);
        QDir().mkpath(storage());
        QDir().mkpath(disk() + "/snapshots");
        for (const QString& name : kAppNames)
            m_scan.apps.push_back(DiscoveredApp{name, "app." + name.toLower(), "/Applications/" + name + ".app",
                                                700000000.5, {}});
        m_center.addObserver(LaunchpadSaveStatusDidChange, nullptr, nullptr, [this](const Notification&) {
            if (m_store && m_store->keptStateFile())
                m_told.insert(QFileInfo(m_store->keptStateFile()->path).fileName());
        });
    }
    ~Sequence()
    {
        m_copy.reset();
        m_store.reset();
        installDispatchClock(nullptr);
        QFile::setPermissions(statePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    const QStringList& story() const { return m_story; }

    void run()
    {
        // The user's layout, saved by an earlier run.
        Items first, second;
        for (int i = 0; i < kAppNames.size(); ++i)
            (i < 8 ? first : second).push_back(appItem(kAppNames[i]));
        const State initial{{page("Home", first), page("More", second)}, {}};
        writeWhole(statePath(), Manager::encodeState(initial));
        tell("The layout " + describe(initial) + " is saved in the layout file.");
        start();
        const int steps = 12 + int(below(30));
        for (int step = 0; step < steps; ++step)
            randomStep();
        tell("At the end, everything is let be:");
        while (m_copy)
            copyGoesOn();
        if (m_locked)
            chmodBack();
        if (m_diskFull)
            freeDisk();
        if (!m_store)
            start();
        settle();
        quit();
        start();
    }

private:
    // Paths.
    QString disk() const { return m_dir.path() + "/disk"; }
    QString storage() const { return disk() + "/storage"; }
    QString statePath() const { return storage() + "/launchpad_state.json"; }

    std::size_t below(std::size_t n) { return std::size_t(m_random() % n); }
    bool chance(int percent) { return below(100) < std::size_t(percent); }

    void tell(const QString& line) { m_story << QStringLiteral("%1. %2").arg(m_story.size() + 1).arg(line); }
    void fail(const QString& why) const { throw Broken(why); }

    std::optional<QByteArray> stateFile() const
    {
        QFile file(statePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    static void writeWhole(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw Broken("could not write " + path);
    }
    bool usable() const { return !m_locked && !m_diskFull && !m_copy; }

    Manager::Environment environment()
    {
        Manager::Environment env;
        env.storageDirectory = storage();
        env.preferredLanguages = {QStringLiteral("en-US")};
        env.resourcePath = [](const QString&) { return QString(); };
        env.systemDatabaseLocation = [] { return std::optional<QString>(); };
        env.discoverApps = [this] { return m_scan; };
        env.notificationCenter = &m_center;
        env.printLine = [](const QString&) {};
        env.printError = [](const QString&) {};
        return env;
    }

    // ---- The steps ----

    void randomStep()
    {
        struct Choice {
            int weight;
            void (Sequence::*step)();
        };
        const bool running = m_store.has_value();
        const bool content = !m_locked && !m_diskFull && !m_copy; // another program can put a whole file in place
        const std::vector<Choice> choices{
            {running ? 16 : 0, &Sequence::drag},
            {running ? 4 : 0, &Sequence::makeFolder},
            {running ? 2 : 0, &Sequence::renameFolder},
            {running ? 3 : 0, &Sequence::deleteApp},
            {running ? 4 : 0, &Sequence::hide},
            {running && !m_store->hiddenApps().empty() ? 3 : 0, &Sequence::unhide},
            {running ? 12 : 0, &Sequence::wait},
            {running && usable() ? 5 : 0, &Sequence::settle},
            {running ? 3 : 0, &Sequence::quit},
            {running ? 2 : 0, &Sequence::kill},
            {running ? 0 : 12, &Sequence::start},
            {content ? 3 : 0, &Sequence::copyOver},
            {content ? 3 : 0, &Sequence::moveIntoPlace},
            {content ? 2 : 0, &Sequence::startPiecewiseCopy},
            {m_copy ? 10 : 0, &Sequence::copyGoesOn},
            {content && stateFile() ? 2 : 0, &Sequence::damage},
            {!m_copy ? 1 : 0, &Sequence::remove},
            {2, &Sequence::touch},
            {m_locked || !QFile::exists(statePath()) ? 0 : 2, &Sequence::chmodNone},
            {m_locked ? 6 : 0, &Sequence::chmodBack},
            {QFile::exists(statePath()) ? 2 : 0, &Sequence::hardLink},
            {m_disk && !m_diskFull && !m_copy ? 2 : 0, &Sequence::fillDisk}, // the copier would stop
            {m_diskFull ? 6 : 0, &Sequence::freeDisk},
        };
        int total = 0;
        for (const Choice& choice : choices)
            total += choice.weight;
        int pick = int(below(std::size_t(total)));
        for (const Choice& choice : choices) {
            if (pick < choice.weight) {
                (this->*choice.step)();
                return;
            }
            pick -= choice.weight;
        }
    }

    // The user's edits. What the launcher shows after each is what the model made of it (or a layout taken in, see
    // check).
    void edit(const QString& what, Items pages)
    {
        const State expected{std::move(pages), m_user.hiddenApps};
        m_store->updateRootPages(expected.rootPages);
        m_clock.runPending();
        tell("The user " + what + ": " + describe(expected) + ".");
        m_user = expected;
        // The launcher saves half a second after an edit.
        m_saveDue = m_clock.now() + 0.5;
        check();
    }

    // Top-level entries as (page, place).
    std::vector<std::pair<std::size_t, std::size_t>> places(bool appsOnly) const
    {
        std::vector<std::pair<std::size_t, std::size_t>> all;
        for (std::size_t p = 0; p < m_user.rootPages.size(); ++p) {
            for (std::size_t i = 0; i < itemsOf(m_user.rootPages[p]).size(); ++i) {
                if (!appsOnly || itemsOf(m_user.rootPages[p])[i].appInfo())
                    all.emplace_back(p, i);
            }
        }
        return all;
    }
    static Items withPageItems(Items pages, std::size_t p, Items items)
    {
        const LauchpadItem& old = pages[p];
        if (items.empty())
            pages.erase(pages.begin() + std::ptrdiff_t(p));
        else
            pages[p] = LauchpadItem(old.id(), old.title(), LauchpadItem::Page{std::move(items)});
        return pages;
    }

    void drag()
    {
        const auto all = places(false);
        if (all.empty())
            return wait();
        const auto [p, i] = all[below(all.size())];
        Items pages = m_user.rootPages;
        Items from = itemsOf(pages[p]);
        const LauchpadItem item = from[i];
        from.erase(from.begin() + std::ptrdiff_t(i));
        // The page it leaves keeps its place in the list until it is empty.
        const std::size_t target = below(pages.size() + 1);
        const bool newPage = target == pages.size();
        if (newPage) {
            pages.push_back(page(QStringLiteral("Page %1").arg(++m_names), {item}));
            pages = withPageItems(std::move(pages), p, std::move(from));
        } else {
            Items to = target == p ? from : itemsOf(pages[target]);
            to.insert(to.begin() + std::ptrdiff_t(below(to.size() + 1)), item);
            if (target != p)
                pages = withPageItems(std::move(pages), target, to);
            pages = withPageItems(std::move(pages), p, target == p ? to : from);
        }
        edit("drags " + nameOf(item) + (newPage ? " onto a new page" : " to another place"), std::move(pages));
    }

    void makeFolder()
    {
        const auto apps = places(true);
        if (apps.size() < 2)
            return drag();
        const auto [p, i] = apps[below(apps.size())];
        auto [q, j] = apps[below(apps.size())];
        if (p == q && i == j)
            return drag();
        Items pages = m_user.rootPages;
        const LauchpadItem first = itemsOf(pages[p])[i];
        const LauchpadItem second = itemsOf(pages[q])[j];
        const QString id = QStringLiteral("Folder %1").arg(++m_names);
        const LauchpadItem folder(id, id, LauchpadItem::Folder{{page(id + " page", {first, second})}});
        // The folder takes the first one's place; the second leaves its own.
        Items items = itemsOf(pages[p]);
        items[i] = folder;
        pages = withPageItems(std::move(pages), p, std::move(items));
        pages = withoutApp(std::move(pages), second, &folder);
        edit("drops " + nameOf(second) + " on " + nameOf(first) + ", making a folder", std::move(pages));
    }

    void renameFolder()
    {
        for (std::size_t p = 0; p < m_user.rootPages.size(); ++p) {
            Items items = itemsOf(m_user.rootPages[p]);
            for (LauchpadItem& item : items) {
                if (std::holds_alternative<LauchpadItem::Folder>(item.content()) && chance(60)) {
                    const QString old = nameOf(item);
                    item.setTitle(QStringLiteral("Renamed %1").arg(++m_names));
                    return edit("renames the folder " + old,
                                withPageItems(m_user.rootPages, p, std::move(items)));
                }
            }
        }
        drag();
    }

    // The pages without `app` (at any depth, but not inside `keep`), with emptied folders and pages gone.
    static Items withoutApp(const Items& pages, const LauchpadItem& app, const LauchpadItem* keep = nullptr)
    {
        Items result;
        for (const LauchpadItem& entry : pages) {
            Items items;
            for (const LauchpadItem& item : itemsOf(entry)) {
                if (keep && item == *keep) {
                    items.push_back(item);
                } else if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content())) {
                    Items inner = withoutApp(folder->pages, app);
                    if (!inner.empty())
                        items.emplace_back(item.id(), item.title(), LauchpadItem::Folder{std::move(inner)});
                } else if (!(item.appInfo() && item.appInfo()->bundleID == app.appInfo()->bundleID)) {
                    items.push_back(item);
                }
            }
            if (!items.empty())
                result.emplace_back(entry.id(), entry.title(), LauchpadItem::Page{std::move(items)});
        }
        return result;
    }
    static void collectApps(const Items& pages, Items& apps)
    {
        for (const LauchpadItem& entry : pages) {
            for (const LauchpadItem& item : itemsOf(entry)) {
                if (const auto* folder = std::get_if<LauchpadItem::Folder>(&item.content()))
                    collectApps(folder->pages, apps);
                else if (item.appInfo())
                    apps.push_back(item);
            }
        }
    }
    std::optional<LauchpadItem> anyApp()
    {
        Items apps;
        collectApps(m_user.rootPages, apps);
        if (apps.size() < 2) // the launcher is left something to show
            return std::nullopt;
        return apps[below(apps.size())];
    }

    void deleteApp()
    {
        const auto app = anyApp();
        if (!app)
            return drag();
        edit("deletes " + nameOf(*app), withoutApp(m_user.rootPages, *app));
    }

    // A hide or an unhide saves before the launcher shows it: one whose save fails is refused, shown as not made.
    void hideOrUnhide(const QString& what, const State& expected, const std::function<void()>& call)
    {
        const std::optional<QString> refused = failureOf(call);
        tell("The user " + what + (refused ? ", which is refused: " + *refused : ": " + describe(expected)) + ".");
        if (!refused)
            m_user = expected;
        armRetry();
        check();
    }

    void hide()
    {
        const auto app = anyApp();
        if (!app)
            return drag();
        Items hidden;
        for (const LauchpadItem& item : m_user.hiddenApps) {
            if (item.appInfo()->bundleID != app->appInfo()->bundleID)
                hidden.push_back(item);
        }
        hidden.push_back(*app);
        const State expected{withoutApp(m_user.rootPages, *app), hidden};
        hideOrUnhide("hides " + nameOf(*app), expected, [this, app] { m_store->hideApp(*app); });
    }

    void unhide()
    {
        const LauchpadItem app = m_user.hiddenApps[below(m_user.hiddenApps.size())];
        Items hidden;
        for (const LauchpadItem& item : m_user.hiddenApps) {
            if (item.appInfo()->bundleID != app.appInfo()->bundleID)
                hidden.push_back(item);
        }
        Items pages = m_user.rootPages;
        Items apps;
        collectApps(pages, apps);
        const bool shownAlready = std::any_of(apps.begin(), apps.end(), [&app](const LauchpadItem& item) {
            return item.appInfo()->bundleID == app.appInfo()->bundleID;
        });
        if (!shownAlready) {
            if (pages.empty()) {
                pages.push_back(LauchpadItem("page-0", "Page 1", LauchpadItem::Page{{app}}));
            } else {
                Items last = itemsOf(pages.back());
                last.push_back(app);
                pages = withPageItems(std::move(pages), pages.size() - 1, std::move(last));
            }
        }
        const State expected{std::move(pages), hidden};
        hideOrUnhide("shows the hidden " + nameOf(app) + " again", expected,
                     [this, app] { m_store->unhideApp(app.appInfo()->bundleID); });
    }

    // Runs a call of the store and what it posted to the main queue; why it failed, if it did.
    std::optional<QString> failureOf(const std::function<void()>& call)
    {
        std::optional<QString> failure;
        try {
            call();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        m_clock.runPending();
        return failure;
    }

    // The launcher's save, as it runs it: an edit's half a second after it, a failed one's again a retry later.
    void launcherSaves()
    {
        const std::optional<QString> failure = failureOf([this] { m_store->saveCurrentState(); });
        const bool changed = !(shown() == m_user);
        tell(QStringLiteral("At %1 s the launcher saves: %2%3.")
                 .arg(m_clock.now(), 0, 'f', 1)
                 .arg(failure ? "it fails: " + *failure : QStringLiteral("done"))
                 .arg(changed ? "; the launcher now shows " + describe(shown()) : QString()));
        m_saveDue.reset();
        armRetry();
        check();
    }
    void armRetry()
    {
        if (m_store->saveFailedToWrite() && !m_saveDue)
            m_saveDue = m_clock.now() + Manager::saveRetryDelay;
    }

    void waitFor(double seconds)
    {
        const double until = m_clock.now() + seconds;
        while (m_saveDue && *m_saveDue <= until) {
            m_clock.advance(std::max(0.0, *m_saveDue - m_clock.now()));
            launcherSaves();
        }
        m_clock.advance(std::max(0.0, until - m_clock.now()));
    }

    void wait()
    {
        const double seconds = 0.2 + double(below(60)) / 10;
        tell(QStringLiteral("%1 s pass.").arg(seconds, 0, 'f', 1));
        waitFor(seconds);
    }

    // With the file usable, the launcher's saves and retries have settled a few retries later: the user's layout
    // is in the state file, or the state file holds what was put there and the user's layout is in a kept file.
    void settle()
    {
        tell("The file can be used; the launcher's saves run their course.");
        for (int tries = 0; tries < 3 && m_saveDue; ++tries)
            waitFor(*m_saveDue - m_clock.now());
        if (m_store->saveFailure())
            fail("saves still fail: " + *m_store->saveFailure());
        if (!changedHere())
            return;
        if (!userLayoutKept())
            fail("the user's layout " + describe(m_user) + " is neither in the state file nor in a kept file; the "
                 "state file holds " + describeFile());
    }

    // Whether the user's layout is in the state file, or the state file holds what was put there from outside and
    // the user's layout is in a kept file that was told.
    bool userLayoutKept()
    {
        const auto bytes = stateFile();
        if (decoded(bytes) == std::optional(m_user)) {
            m_synced = m_user;
            return true;
        }
        const bool outside = std::any_of(m_outside.begin(), m_outside.end(),
                                         [&bytes](const OutsideContent& put) { return put.bytes == bytes; });
        for (const auto& [name, kept] : m_kept) {
            if (outside && m_told.count(name) && decoded(kept) == std::optional(m_user))
                return true;
        }
        return false;
    }

    QString describeFile() const
    {
        const auto bytes = stateFile();
        if (!bytes)
            return QFile::exists(statePath()) ? QStringLiteral("(a file that cannot be read)")
                                                : QStringLiteral("(no file)");
        if (const auto state = decoded(bytes))
            return describe(*state);
        return QStringLiteral("%1 bytes that do not decode").arg(bytes->size());
    }

    void quit()
    {
        const std::optional<QString> lost = failureOf([this] { m_store->saveFinalState(); });
        tell("The user quits" + (lost ? "; the quit tells the layout is lost: " + *lost : QString()) + ".");
        check();
        if (lost) {
            // Told; only a file that cannot be opened or a full disk may stop the quit's save.
            if (!m_locked && !m_diskFull)
                fail("the quit could not save though the file could be used");
        } else if (!userLayoutKept()) {
            const auto bytes = stateFile();
            const bool restoreWins = !changedHere()
                && std::any_of(m_outside.begin(), m_outside.end(), [&bytes](const OutsideContent& put) {
                       return put.layout && put.whole && !put.gone && put.bytes == bytes;
                   });
            const bool removed = !changedHere() && m_removed && !QFile::exists(statePath());
            if (!restoreWins && !removed)
                fail("after the quit the state file holds " + describeFile() + ", not the user's layout "
                     + describe(m_user));
        }
        m_store.reset();
        m_saveDue.reset();
    }

    void kill()
    {
        const bool lands = m_saveDue && chance(50);
        if (lands)
            launcherSaves();
        tell(QStringLiteral("The launcher is killed (kill -9)%1.")
                 .arg(m_saveDue ? ", its pending save not run" : ""));
        m_store.reset();
        m_saveDue.reset();
    }

    void start()
    {
        const auto bytes = stateFile();
        const bool knownAlready = std::any_of(m_outside.begin(), m_outside.end(), [&bytes](const OutsideContent& put) {
            return put.keptAs.isEmpty() && (put.bytes == bytes || (!put.whole && bytes && put.bytes.startsWith(*bytes)));
        });
        if (m_locked && bytes && !knownAlready) {
            // The file the store cannot open may hold anything: the store may keep it aside as one put there.
            m_outside.push_back({QStringLiteral("the file found at the start, which could not be opened"), *bytes,
                                 decoded(bytes), true, false, false, {}});
        }
        {
            // The store's writer thread, made now, keeps to permission bits for good, as another user's would.
            const test::PermissionBitsHold hold;
            if (!hold.isSet() && ::geteuid() == 0)
                fail("cannot hold the store to permission bits");
            m_store.emplace(environment());
        }
        m_clock.runPending();
        const auto state = m_locked ? std::nullopt : decoded(bytes);
        tell("The launcher starts and shows " + describe(shown())
             + (state ? QString() : " (the state file could not be used)") + ".");
        if (state && !(shown() == *state))
            fail("the launcher does not show the state file's layout " + describe(*state));
        for (OutsideContent& put : m_outside) {
            if (state && put.layout == state)
                put.takenIn = true;
        }
        m_user = m_synced = shown();
        m_saveDue.reset();
        armRetry();
        check();
    }

    // ---- What other programs do ----

    // Something is put in the state file's place: what was there is gone, unless it was kept before.
    OutsideContent& putInPlace(const QString& what, const QByteArray& bytes, bool whole = true)
    {
        const auto before = stateFile();
        for (OutsideContent& put : m_outside) {
            if (put.bytes == before)
                put.gone = true;
        }
        m_removed = false;
        m_outside.push_back({what, bytes, decoded(bytes), whole, false, false, {}});
        return m_outside.back();
    }

    State backup()
    {
        // A backup of another day: the applications in another order on pages of their own names.
        Items apps;
        for (const QString& name : kAppNames)
            apps.push_back(appItem(name));
        std::shuffle(apps.begin(), apps.end(), m_random);
        Items hidden;
        if (chance(30))
            hidden.push_back(apps.back()), apps.pop_back();
        const std::size_t cut = 1 + below(apps.size() - 1);
        const QString name = QStringLiteral("Backup %1").arg(++m_names);
        return {{page(name, Items(apps.begin(), apps.begin() + std::ptrdiff_t(cut))),
                 page(name + " more", Items(apps.begin() + std::ptrdiff_t(cut), apps.end()))},
                hidden};
    }

    void copyOver()
    {
        const State state = backup();
        const QByteArray bytes = Manager::encodeState(state);
        putInPlace("a backup copied over the file", bytes);
        writeWhole(statePath(), bytes);
        tell("Another program copies a backup " + describe(state) + " over the state file (cp).");
        check();
    }

    void moveIntoPlace()
    {
        const State state = backup();
        const QByteArray bytes = Manager::encodeState(state);
        putInPlace("a backup moved into place", bytes);
        const QString incoming = disk() + "/incoming.json";
        writeWhole(incoming, bytes);
        if (::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(statePath()).constData()) != 0)
            fail("could not move the backup into place");
        m_locked = false;
        tell("Another program moves a backup " + describe(state) + " into the state file's place (mv).");
        check();
    }

    void startPiecewiseCopy()
    {
        const State state = backup();
        const QByteArray bytes = Manager::encodeState(state);
        const int pieces = 2 + int(below(3));
        putInPlace("a backup copied in piece by piece", bytes, false);
        m_copy.emplace(statePath(), bytes, pieces);
        tell(QStringLiteral("Another program starts copying a backup %1 over the state file, in %2 pieces through one "
                            "open file.")
                 .arg(describe(state))
                 .arg(pieces));
        copyGoesOn();
    }

    void copyGoesOn()
    {
        const bool done = m_copy->next();
        tell(done ? QStringLiteral("The copy writes its last piece and ends.")
                  : QStringLiteral("The copy writes its next piece."));
        if (done) {
            m_copy.reset();
            for (OutsideContent& put : m_outside)
                put.whole = true;
        }
        check();
    }

    void damage()
    {
        const QByteArray before = stateFile().value_or(QByteArray());
        const QByteArray bytes = before.left(qsizetype(below(std::size_t(before.size()) + 1)))
            + QStringLiteral("\x01garbage %1").arg(++m_names).toUtf8();
        putInPlace("a damaged file", bytes);
        QFile file(statePath());
        if (!file.open(QIODevice::ReadWrite) || !file.resize(0) || file.write(bytes) != bytes.size())
            fail("could not damage the state file");
        file.close();
        tell(QStringLiteral("Another program cuts the state file to %1 bytes of garbage.").arg(bytes.size()));
        check();
    }

    void remove()
    {
        const auto before = stateFile();
        for (OutsideContent& put : m_outside) {
            if (put.bytes == before)
                put.gone = true;
        }
        QFile::remove(statePath());
        m_locked = false;
        m_removed = true;
        tell("Another program removes the state file.");
        check();
    }

    void touch()
    {
        const timespec times[2] = {{std::time(nullptr) + long(below(1000)), 0}, {std::time(nullptr) - 86400, 0}};
        const bool there = ::utimensat(AT_FDCWD, QFile::encodeName(statePath()).constData(), times, 0) == 0;
        tell(there ? QStringLiteral("Another program touches the state file.")
                   : QStringLiteral("Another program touches where the state file was (nothing there)."));
        check();
    }

    void chmodNone()
    {
        ::chmod(QFile::encodeName(statePath()).constData(), 0);
        m_locked = true;
        tell("The state file is made mode 000: nobody may open it.");
        check();
    }

    void chmodBack()
    {
        const mode_t mode = chance(50) ? 0644 : 0600;
        ::chmod(QFile::encodeName(statePath()).constData(), mode);
        m_locked = false;
        tell(QStringLiteral("The state file is made mode %1 again.").arg(mode, 3, 8));
        check();
    }

    void hardLink()
    {
        const QString snapshot = QStringLiteral("%1/snapshots/%2").arg(disk()).arg(++m_names);
        const bool linked = ::link(QFile::encodeName(statePath()).constData(), QFile::encodeName(snapshot).constData()) == 0;
        tell(linked ? QStringLiteral("A snapshot tool hard-links the state file.")
                    : QStringLiteral("A snapshot tool finds no state file to link."));
        if (linked && chance(30)) {
            QFile::remove(snapshot);
            tell("It removes that link again.");
        }
        check();
    }

    void fillDisk()
    {
        const int fd = ::open(QFile::encodeName(disk() + "/filler").constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), std::size_t(block.size())) > 0) {
        }
        ::write(fd, block.constData(), 1);
        ::close(fd);
        m_diskFull = true;
        tell("The disk fills up.");
        check();
    }

    void freeDisk()
    {
        QFile::remove(disk() + "/filler");
        m_diskFull = false;
        tell("Room is made on the disk.");
        check();
    }

    // ---- The model's checks, after every step ----

    const State shown() const { return {m_store->rootPages(), m_store->hiddenApps()}; }

    void check()
    {
        const auto bytes = stateFile();
        // What the launcher shows changes only by the user's edits, or to a layout put in place while the user
        // changed nothing since the file was last saved or read.
        if (m_store && !(shown() == m_user)) {
            const auto put = std::find_if(m_outside.begin(), m_outside.end(), [this](const OutsideContent& put) {
                return put.whole && put.layout == std::optional(shown());
            });
            if (put == m_outside.end())
                fail("the launcher shows " + describe(shown()) + ", which nobody put there, in place of "
                     + describe(m_user));
            if (changedHere())
                fail("the launcher took in " + put->what + " and dropped the user's change " + describe(m_user));
            m_user = m_synced = shown();
        }
        // What the launcher shows is the user's to change from now on, whatever put its layout in the file.
        for (OutsideContent& put : m_outside) {
            if (m_store && put.layout == std::optional(shown()))
                put.takenIn = true;
        }
        // Kept files: each holds one thing put in place from outside, whole, for good, and was told.
        const QStringList names = QDir(storage()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            if (name == QLatin1String("launchpad_state.json"))
                continue;
            QFile file(storage() + "/" + name);
            const QByteArray kept = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const auto holder = std::find_if(m_outside.begin(), m_outside.end(), [&](const OutsideContent& put) {
                return put.keptAs == name;
            });
            if (holder != m_outside.end()) {
                if (holder->whole ? kept != holder->bytes : !holder->bytes.startsWith(kept))
                    fail(name + " changed after it was kept");
            } else {
                const auto match = std::find_if(m_outside.begin(), m_outside.end(), [&](const OutsideContent& put) {
                    return put.keptAs.isEmpty() && (put.whole ? kept == put.bytes : put.bytes.startsWith(kept));
                });
                if (match == m_outside.end())
                    fail(QStringLiteral("%1 was kept aside, holding %2, which is no file put in place from outside "
                                        "(or one kept already)")
                             .arg(name, decoded(kept) ? describe(*decoded(kept)) : QString("%1 bytes").arg(kept.size())));
                match->keptAs = name;
            }
            m_kept[name] = kept;
            if (!m_told.count(name))
                fail(name + " was kept aside untold");
        }
        // Whatever was put in place whole is in the state file or kept, until the launcher showed it.
        for (const OutsideContent& put : m_outside) {
            if (put.whole && !put.takenIn && !put.gone && put.keptAs.isEmpty() && put.bytes != bytes)
                fail(put.what + " is neither in the state file nor kept aside");
        }
        if (m_store && decoded(bytes) == std::optional(m_user))
            m_synced = m_user;
    }

    std::mt19937_64 m_random;
    QTemporaryDir m_dir{test::isolatedDirectory() + "/sequence-XXXXXX"};
    std::optional<test::SmallFileSystem> m_disk;
    TestClock m_clock;
    NotificationCenter m_center;
    DiscoveredApps m_scan;
    std::optional<Manager> m_store;
    std::optional<PiecewiseCopy> m_copy;
    QStringList m_story;

    // The model: what the user last saw, what of it was last in the state file as the store read or wrote it (what
    // the start showed, when the start could not use the file), and what other programs put in the file's place.
    State m_user;
    State m_synced;
    bool changedHere() const { return !(m_user == m_synced); }
    std::optional<double> m_saveDue; // the launcher's next save, in virtual time
    std::vector<OutsideContent> m_outside;
    std::map<QString, QByteArray> m_kept; // kept file name -> bytes
    std::set<QString> m_told;             // kept file names the store told
    bool m_locked = false;                // the state file is mode 000
    bool m_diskFull = false;
    bool m_removed = false; // the state file was removed by another program since anything was put there
    int m_names = 0;
};

quint64 environmentNumber(const char* name, quint64 fallback)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

class TestLayoutStoreSequences : public QObject {
    Q_OBJECT

private slots:
    // The user's layout and everything put in the file's place survive every ordering of what users and other
    // programs do, each step checked against the model.
    void everySequenceKeepsWhatMustSurvive()
    {
        // A small disk that fills up takes a mount, which takes root: without it that event is left out.
        QString fullDiskProblem;
        {
            QTemporaryDir probe(test::isolatedDirectory() + "/probe-XXXXXX");
            test::SmallFileSystem disk(probe.path() + "/disk", 1 << 20);
            fullDiskProblem = disk.problem();
        }
        if (!fullDiskProblem.isEmpty())
            qInfo("A full disk is left out of the sequences: %s", qPrintable(fullDiskProblem));

        const bool replay = qEnvironmentVariableIsSet("QUILLSPAN_SEQUENCE_SEED");
        const quint64 first = replay ? environmentNumber("QUILLSPAN_SEQUENCE_SEED", 1)
                                     : environmentNumber("QUILLSPAN_SEQUENCE_FIRST_SEED", 1);
        const quint64 count = replay ? 1
                                     : environmentNumber("QUILLSPAN_SEQUENCES",
                                                         quint64(std::max(20.0, 300 / test::slowdown)));
        QElapsedTimer timer;
        timer.start();
        QStringList failed;
        for (quint64 seed = first; seed < first + count; ++seed) {
            std::optional<Sequence> sequence;
            try {
                sequence.emplace(seed, fullDiskProblem.isEmpty());
                sequence->run();
                if (replay)
                    qInfo("Seed %llu:\n%s", seed, qPrintable(sequence->story().join('\n')));
            } catch (const Broken& broken) {
                failed << QString::number(seed);
                if (failed.size() <= 5) {
                    qWarning("Seed %llu broke a rule: %s\n%s\n  -> %s", seed, broken.what(),
                             qPrintable(sequence ? sequence->story().join('\n') : QString()), broken.what());
                }
            }
        }
        qInfo("%llu sequences from seed %llu in %lld ms", count, first, timer.elapsed());
        if (!failed.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 of %2 sequences broke a rule; seeds: %3 (replay one with "
                                            "QUILLSPAN_SEQUENCE_SEED=<seed>)")
                                 .arg(failed.size())
                                 .arg(count)
                                 .arg(failed.mid(0, 50).join(' '))));
    }
};

QUILLSPAN_TEST_MAIN(TestLayoutStoreSequences)
#include "tst_LayoutStoreSequences.moc"
