// Seeded random sequences over the real settings store and a real folder: the user's assignments (through the
// program's settings, onto the launcher's store), other writers' values and removals (a store of a few keys of its
// own in this process, the file edited in place, the installer as a real process), damage before a start and while
// the launcher runs, a file that cannot be read and then can, a full disk, the writers' lock held by another
// process, a file that is a link, quits, kills and restarts. After every step a plain model of what must survive is
// checked against the folder: what the user set is in the file once it is written and after the quit (or its loss
// was told), another writer's value stays unless the user set that key later, no value appears that nobody set, a
// damaged file is kept aside whole and once and by the launcher only, and it makes no first start, nor does the start
// after it; a link stays a link.
//
// QUILLSPAN_SEQUENCES sets how many sequences run, with seeds counting up from QUILLSPAN_SEQUENCE_FIRST_SEED (1 by
// default); QUILLSPAN_SEQUENCE_SEED replays that one seed. A failing sequence prints its seed and its steps.

#include "HostileFiles.h"
#include "TestMain.h"

#include "model/ConfigurationManager.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace quill;

namespace {

const QString fileName = QStringLiteral("com.zentrova.Quillspan.plist");
const QString onboardingKey = QStringLiteral("launchpad.hasCompletedOnboarding");
const QString dateKey = QStringLiteral("launchpad.installedDate");
const QString codeKey = QStringLiteral("Code");

// The installer's and the launcher's own record of an installation: who writes them when is theirs to decide.
bool isInstallationRecord(const QString& key) { return key.startsWith(QStringLiteral("quillspan.")); }

// Two stored values are the same when they are of one kind and equal (dates to the second, as the file keeps them);
// an invalid value is an absent key.
bool same(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (UserDefaults::isDate(a) && UserDefaults::isDate(b))
        return a.toDateTime().toSecsSinceEpoch() == b.toDateTime().toSecsSinceEpoch();
    return a.typeId() == b.typeId() && a == b;
}

QString shown(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("(none)");
    if (UserDefaults::isDate(value))
        return value.toDateTime().toString(Qt::ISODate);
    if (UserDefaults::isText(value))
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    return value.toString();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// A file system of its own under the sequences, so that the disk can be filled without filling the machine's: a
// small tmpfs in a mount namespace of the calling thread's own (the programs it starts see it too), which goes with
// the process whatever happens.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_problem = QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno));
            return;
        }
        m_disk.emplace(folder, 4 << 20);
        m_problem = m_disk->problem();
    }
    const QString& problem() const { return m_problem; }
    // Takes all the room left; whether it could.
    bool fill()
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    void makeRoom() { QFile::remove(m_folder + QStringLiteral("/filler")); }

private:
    QString m_folder;
    QString m_problem;
    std::optional<test::SmallFileSystem> m_disk;
};

// The launcher's settings as the program makes them: the defaults store that holds everything, and the settings
// over it.
struct Launcher {
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ConfigurationManager> settings;
    // The settings go before the store they read.
    void end()
    {
        settings.reset();
        defaults.reset();
    }
};

// What a setting the user assigns takes, and the values it is assigned from: few, so that values come back.
struct UserSetting {
    QString key;
    QVariantList values;
};

class Sequence {
public:
    Sequence(quint64 seed, const QString& home, SmallDisk* disk)
        : m_seed(seed), m_random(seed), m_home(home), m_disk(disk)
    {
        QDir().mkpath(folder());
        QDir().mkpath(dotfiles());
        installDispatchClock(&m_clock);
    }
    ~Sequence()
    {
        m_lock.reset();
        if (m_unreadable)
            m_unreadable->restore();
        if (m_disk)
            m_disk->makeRoom();
        m_launcher.end();
        installDispatchClock(nullptr);
        QDir(m_home).removeRecursively();
    }

    bool run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            if (!step())
                return false;
        }
        return finish();
    }
    // The seed, the steps as they went and what broke.
    QString story() const
    {
        return QStringLiteral("seed %1 (QUILLSPAN_SEQUENCE_SEED=%1 replays it)\n  %2\n  broken: %3")
            .arg(m_seed)
            .arg(m_story.join(QStringLiteral("\n  ")), m_broken);
    }

private:
    QString folder() const { return m_home + QStringLiteral("/config/Quillspan"); }
    QString dotfiles() const { return m_home + QStringLiteral("/dotfiles"); }
    QString path() const { return folder() + QLatin1Char('/') + fileName; }
    QString linkTarget() const { return dotfiles() + QLatin1Char('/') + fileName; }

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    template <typename T>
    const T& anyOf(const QList<T>& list)
    {
        return list.at(pick(int(list.size())));
    }

    void tell(const QString& line) { m_story << QStringLiteral("%1. %2").arg(m_story.size() + 1).arg(line); }
    bool broken(const QString& what)
    {
        m_broken = what;
        return false;
    }

    static const QList<UserSetting>& userSettings()
    {
        static const QList<UserSetting> settings{
            {QStringLiteral("launchpad.rows"), {5.0, 6.0, 7.0}},
            {QStringLiteral("launchpad.columns"), {6.0, 7.0, 8.0}},
            {QStringLiteral("launchpad.fullscreen"), {false, true}},
            {QStringLiteral("launchpad.pageGestureThreshold"), {150.0, 220.0, 300.0}},
            {QStringLiteral("launchpad.hotCorners"), {qint64(0), qint64(5), qint64(9)}},
        };
        return settings;
    }
    // What another writer puts in the same keys, told apart from what the user sets, and a key of its own.
    static const QList<std::pair<QString, QVariant>>& otherValues()
    {
        static const QList<std::pair<QString, QVariant>> values{
            {QStringLiteral("launchpad.rows"), 8.0},
            {QStringLiteral("launchpad.rows"), QVariant()},
            {QStringLiteral("launchpad.columns"), 9.0},
            {QStringLiteral("launchpad.columns"), QVariant()},
            {QStringLiteral("launchpad.fullscreen"), QVariant()},
            {QStringLiteral("launchpad.pageGestureThreshold"), 310.0},
            {QStringLiteral("launchpad.pageGestureThreshold"), QVariant()},
            {QStringLiteral("launchpad.hotCorners"), qint64(3)},
            {QStringLiteral("editor.note"), QStringLiteral("kept by an editor")},
            {QStringLiteral("editor.note"), QVariant()},
        };
        return values;
    }

    // ---- the folder as it is

    // The files set aside, wherever they are put (beside the settings or beside what a link leads to), with what
    // they hold.
    QMap<QString, QByteArray> asides() const
    {
        QMap<QString, QByteArray> found;
        for (const QString& dir : {folder(), dotfiles()}) {
            const QDir d(dir);
            for (const QString& name : d.entryList({fileName + QStringLiteral(".damaged*")},
                                                    QDir::Files | QDir::System | QDir::Hidden))
                found.insert(d.filePath(name), bytesOf(d.filePath(name)));
        }
        return found;
    }

    // Whether the folder's files set aside are those the model knows; `launcherLooked`: the launcher may have set the
    // damaged file aside just now.
    bool checkAsides(bool launcherLooked, const QString& who)
    {
        const QMap<QString, QByteArray> now = asides();
        QList<QByteArray> expected = m_keptAside;
        QList<QByteArray> added;
        for (const QByteArray& bytes : now) {
            if (!expected.removeOne(bytes))
                added << bytes;
        }
        if (!expected.isEmpty())
            return broken(QStringLiteral("a file set aside earlier is gone or changed"));
        if (!added.isEmpty()) {
            if (!m_damaged)
                return broken(QStringLiteral("%1 set a file aside that was not damaged").arg(who));
            if (!launcherLooked)
                return broken(QStringLiteral("%1 set the damaged settings aside; only the launcher may").arg(who));
            if (m_damagedKept || added.size() != 1 || added.first() != m_damagedBytes)
                return broken(QStringLiteral("the damaged file was not kept aside whole and once (%1 new files)")
                                  .arg(added.size()));
            m_keptAside << m_damagedBytes;
            keptDamaged();
        }
        // A link stays, and what it leads to stays damaged until its replacement is written through it.
        if (m_damaged && !m_unreadable && bytesOf(path()) != m_damagedBytes) {
            if (!m_damagedKept && !(launcherLooked && m_keptAside.contains(m_damagedBytes)))
                return broken(QStringLiteral("%1 replaced the damaged file without keeping it aside").arg(who));
            if (!m_damagedKept)
                keptDamaged();
            m_damaged = false;
            m_fileValues.clear();
            m_fileExists = false;
        }
        return true;
    }

    // The launcher has a whole copy of the damaged file kept aside (a copy of what is there already counts): it
    // replaces the file by all it holds.
    void keptDamaged()
    {
        m_damagedKept = true;
        m_othersSinceAside.clear();
        m_replacing = true;
        tell(QStringLiteral("   (the damaged file is kept aside)"));
    }

    bool checkLink()
    {
        if (!m_link)
            return true;
        const QFileInfo info(path());
        if (!info.isSymLink() || info.symLinkTarget() != linkTarget())
            return broken(QStringLiteral("the settings file is no longer the link to %1").arg(linkTarget()));
        return true;
    }

    // The values of the file now: none when it is missing or does not decode.
    std::optional<QVariantMap> fileValues(bool* exists = nullptr) const
    {
        if (exists)
            *exists = QFileInfo::exists(path());
        const auto read = PropertyList::readFile(path(), PropertyList::Kind::userDefaults);
        if (!read || read->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return read->toMap();
    }

    // Whether the file holds what is allowed: for each key one of `allowed` (else the model's value); records of an
    // installation are the installer's and the launcher's and taken as they are. The model then holds the file.
    bool checkValues(const QHash<QString, QList<QVariant>>& allowed, const QString& when)
    {
        if (m_unreadable)
            return true;
        if (m_damaged) {
            if (bytesOf(path()) != m_damagedBytes)
                return broken(QStringLiteral("%1: the damaged file changed in place").arg(when));
            return true;
        }
        bool exists = false;
        const std::optional<QVariantMap> values = fileValues(&exists);
        if (!exists) {
            if (m_fileExists && !m_replacing)
                return broken(QStringLiteral("%1: the settings file is gone").arg(when));
        } else if (!values) {
            return broken(QStringLiteral("%1: the settings file does not decode").arg(when));
        }
        const QVariantMap file = values.value_or(QVariantMap());
        QSet<QString> keys(file.keyBegin(), file.keyEnd());
        for (auto it = m_fileValues.cbegin(); it != m_fileValues.cend(); ++it)
            keys.insert(it.key());
        for (auto it = allowed.cbegin(); it != allowed.cend(); ++it)
            keys.insert(it.key());
        for (const QString& key : std::as_const(keys)) {
            if (isInstallationRecord(key))
                continue;
            const QVariant value = file.value(key);
            const QList<QVariant> choices = allowed.value(key, {m_fileValues.value(key)});
            if (std::none_of(choices.begin(), choices.end(), [&](const QVariant& c) { return same(c, value); })) {
                QStringList expected;
                for (const QVariant& choice : choices)
                    expected << shown(choice);
                return broken(QStringLiteral("%1: %2 is %3 in the file, expected %4")
                                  .arg(when, key, shown(value), expected.join(QStringLiteral(" or "))));
            }
        }
        m_fileValues = file;
        m_fileExists = exists;
        return true;
    }
    bool checkUnchanged(const QString& when) { return checkValues({}, when); }

    // Something in the way of a write of the file, as the model knows it.
    bool writesBlocked() const
    {
        return m_lock || m_unreadable || m_full || m_damaged;
    }

    // ---- the launcher

    // The launcher took in what the file holds; `surely`: it holds nothing else now (it wrote or read the file), else
    // it may still hold what it held.
    void takeFileIntoLauncher(bool surely)
    {
        if (surely)
            m_held.clear();
        for (auto it = m_held.begin(); it != m_held.end(); ++it)
            it->append(m_fileValues.value(it.key()));
        for (auto it = m_fileValues.cbegin(); it != m_fileValues.cend(); ++it) {
            if (!m_held.contains(it.key()))
                m_held.insert(it.key(), surely ? QList<QVariant>{*it} : QList<QVariant>{QVariant(), *it});
        }
    }

    // What a successful write of the launcher leaves in the file, key by key.
    QHash<QString, QList<QVariant>> afterLauncherWrite() const
    {
        QHash<QString, QList<QVariant>> allowed;
        if (m_replacing) {
            // All that the launcher holds, but over what another writer stored since the file was set aside.
            for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
                allowed.insert(it.key(), it.value());
            for (auto it = m_othersSinceAside.cbegin(); it != m_othersSinceAside.cend(); ++it) {
                if (it->isValid())
                    allowed.insert(it.key(), {*it});
                else
                    allowed[it.key()] << QVariant();
            }
        }
        // What the launcher knows for sure once settings were kept aside: they were an earlier start's, which went
        // through the onboarding.
        if (m_replacing || !m_keptAside.isEmpty())
            allowed.insert(onboardingKey, {m_fileValues.value(onboardingKey), true});
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
            allowed.insert(it.key(), {*it});
        return allowed;
    }

    // The launcher's write has run (`written`: it says all is written): the file holds what it may.
    bool afterLauncherLooked(bool written, bool looked, const QString& when, const std::optional<QString>& told = {})
    {
        if (!checkAsides(true, QStringLiteral("the launcher")) || !checkLink())
            return false;
        if (!written) {
            if (!writesBlocked())
                return broken(QStringLiteral("%1: the write failed with nothing in its way: %2")
                                  .arg(when, told.value_or(m_launcher.defaults->saveFailure().value_or("(untold)"))));
            return checkUnchanged(when);
        }
        if (m_damaged)
            return checkUnchanged(when);
        if (!checkValues(afterLauncherWrite(), when))
            return false;
        if (same(m_fileValues.value(onboardingKey), true))
            m_onboarded = true;
        m_pending.clear();
        m_replacing = false;
        takeFileIntoLauncher(looked);
        return true;
    }

    // Whether the launcher's next write reads the file: it has something to write, or the file to read.
    bool launcherLooks() const
    {
        return !m_pending.isEmpty() || m_replacing || m_launcher.defaults->readFailure();
    }

    bool probe(const QString& when)
    {
        const bool looks = launcherLooks();
        const bool unread = m_launcher.defaults->readFailure().has_value();
        m_clock.runPending();
        const bool written = m_launcher.defaults->synchronize();
        // A file read late is taken in, whether or not the write after it went through.
        if (unread && !m_launcher.defaults->readFailure() && !m_damaged)
            takeFileIntoLauncher(true);
        return afterLauncherLooked(written, looks, when);
    }

    // The launcher, when it runs, writes what it has to write after each step.
    bool settle(const QString& when) { return !m_launcher.defaults || probe(when); }

    bool start()
    {
        const bool damagedBefore = m_damaged;
        m_launcher.defaults = std::make_unique<UserDefaults>(path(), UserDefaults::Holding::everything);
        m_launcher.settings = std::make_unique<ConfigurationManager>(*m_launcher.defaults);
        UserDefaults& defaults = *m_launcher.defaults;
        m_pending.clear();
        m_held.clear();
        m_replacing = false;
        const bool kept = defaults.keptDamagedFile().has_value();
        tell(defaults.readFailure() && !kept ? QStringLiteral("the launcher starts, unable to read the file")
                                             : QStringLiteral("the launcher starts"));
        if (!checkAsides(true, QStringLiteral("the launcher's start")) || !checkLink())
            return false;
        // A damaged file behind a link, copied aside already (by an earlier start), stays where it is, kept so.
        if (kept && m_damaged && m_damagedKept)
            m_replacing = true;
        else if (kept && m_damaged && m_keptAside.contains(m_damagedBytes))
            keptDamaged();
        // A file kept aside earlier and never replaced: the settings it held are as unknown as a damaged file's.
        if (kept && !m_damaged) {
            if (m_fileExists || m_keptAside.isEmpty())
                return broken(QStringLiteral("the launcher's start tells of a damaged file where none is"));
            m_replacing = true;
        }
        // What a link leads to is copied aside, which a full disk has no room for: the file then stays, unread.
        const bool noRoomForACopy = damagedBefore && m_link && m_full && defaults.readFailure();
        if (damagedBefore && !m_unreadable && !kept && !noRoomForACopy)
            return broken(QStringLiteral("the launcher started over a damaged file and did not set it aside"));
        if (defaults.readFailure().has_value() != (m_unreadable || noRoomForACopy))
            return broken(QStringLiteral("the launcher's start %1 the file, against the model")
                              .arg(defaults.readFailure() ? QStringLiteral("could not read") : QStringLiteral("read")));
        if (!kept && !defaults.readFailure())
            takeFileIntoLauncher(true);
        // A start that finds damaged settings is no first start, nor is the start after it.
        if (kept)
            m_damagedStart = true;
        if (!m_launcher.settings->hasCompletedOnboarding.value()) {
            if (m_onboarded || m_damagedStart)
                return broken(QStringLiteral("a first start: the onboarding shows, after %1")
                                  .arg(m_damagedStart ? QStringLiteral("a start that found the settings damaged")
                                                      : QStringLiteral("the onboarding was completed and written")));
            tell(QStringLiteral("   (a first start: the user completes the onboarding)"));
            m_launcher.settings->hasCompletedOnboarding.assign(true);
            m_pending.insert(onboardingKey, true);
        }
        const QVariant date = defaults.objectForKey(dateKey);
        if (date.isValid() && !m_fileValues.contains(dateKey))
            m_pending.insert(dateKey, date);
        return probe(QStringLiteral("after the start"));
    }

    bool quit()
    {
        const bool looks = launcherLooks();
        std::optional<QString> told;
        if (m_lock) {
            // The quit waits for the other process a moment, which lets its lock go meanwhile.
            tell(QStringLiteral("the launcher quits while another process holds the lock, and it lets go"));
            std::thread letGo([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                m_lock->release();
            });
            told = m_launcher.settings->synchronizeFinally();
            letGo.join();
            m_lock.reset();
        } else {
            told = m_launcher.settings->synchronizeFinally();
        }
        tell(told ? QStringLiteral("the launcher quits and tells: ") + *told : QStringLiteral("the launcher quits"));
        const bool wasDamaged = m_damaged;
        if (!afterLauncherLooked(!told, looks, QStringLiteral("after the quit"), told))
            return false;
        if (!told && wasDamaged && m_damaged && !m_unreadable && !m_launcher.defaults->readFailure())
            return broken(QStringLiteral("the quit left the damaged file in place: all the launcher held is lost"));
        return ended(QStringLiteral("the launcher after its quit"));
    }

    // The launcher is gone, and what it left unwritten with it: nothing changes in the folder as it goes.
    bool ended(const QString& who)
    {
        m_launcher.end();
        m_pending.clear();
        return checkAsides(false, who) && checkUnchanged(QStringLiteral("after %1 ended").arg(who));
    }

    // Ends the launcher without its quit's write, as a kill does: its last write finds the writers' lock held.
    bool kill()
    {
        tell(QStringLiteral("the launcher is killed"));
        const QByteArray lockPath = QFile::encodeName(test::SettingsWritersLockHolder::lockPathOf(path()));
        const int fd = ::open(lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        const auto closed = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        if (!m_lock && (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0))
            return broken(QStringLiteral("the test could not take the writers' lock to kill the launcher"));
        return ended(QStringLiteral("the killed launcher"));
    }

    bool assign()
    {
        const UserSetting& setting = anyOf(userSettings());
        const QVariant value = anyOf(setting.values);
        ConfigurationManager& settings = *m_launcher.settings;
        const QString key = setting.key;
        if (key == QLatin1String("launchpad.rows"))
            settings.rows.assign(value.toDouble());
        else if (key == QLatin1String("launchpad.columns"))
            settings.columns.assign(value.toDouble());
        else if (key == QLatin1String("launchpad.fullscreen"))
            settings.isLaunchpadFullscreen.assign(value.toBool());
        else if (key == QLatin1String("launchpad.pageGestureThreshold"))
            settings.pageGestureThreshold.assign(value.toDouble());
        else
            settings.hotCorners.assign(HotCornerOptions{value.toLongLong()});
        m_pending.insert(key, value);
        tell(QStringLiteral("the user sets %1 to %2").arg(key, shown(value)));
        return probe(QStringLiteral("after the user's change"));
    }

    // ---- other writers

    void othersStored(const QString& key, const QVariant& value)
    {
        if (m_replacing)
            m_othersSinceAside.insert(key, value);
        if (!m_launcher.defaults)
            return;
        if (!m_held.contains(key))
            m_held.insert(key, {QVariant()});
        m_held[key] << value;
    }

    bool otherWriter()
    {
        const auto& [key, value] = anyOf(otherValues());
        bool stored = false;
        {
            UserDefaults other(path(), UserDefaults::Holding::ownKeys);
            other.setObject(key, value);
            stored = other.synchronize();
        }
        tell(QStringLiteral("another program %1%2")
                 .arg(value.isValid() ? QStringLiteral("sets ") + key + QStringLiteral(" to ") + shown(value)
                                      : QStringLiteral("removes ") + key,
                      stored ? QString() : QStringLiteral(" (not stored)")));
        return afterOtherWrite(QStringLiteral("another program"), stored, key, value);
    }

    // Another writer of its own keys has written `key` (or says it could not): only that key changed, and nothing was
    // set aside.
    bool afterOtherWrite(const QString& who, bool stored, const QString& key, const QVariant& value)
    {
        if (!checkAsides(false, who) || !checkLink())
            return false;
        if (!stored) {
            if (!writesBlocked())
                return broken(QStringLiteral("%1 failed with nothing in its way").arg(who));
            return checkUnchanged(QStringLiteral("after %1 failed").arg(who));
        }
        if (!checkValues({{key, {value}}}, QStringLiteral("after %1 said it stored %2").arg(who, key)))
            return false;
        othersStored(key, value);
        return settle(QStringLiteral("after %1").arg(who));
    }

    // The program started with `arguments` in the sequence's folders, held to permission bits as any user is; its
    // exit status, none when it did not end by itself.
    std::optional<int> runProgram(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        // Nothing it might open (a web address) is found.
        environment.insert(QStringLiteral("PATH"), QString());
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] { test::holdProgramsStartedHereToPermissionBits(); });
        process.start(QString::fromLocal8Bit(qgetenv("QUILLSPAN_PROGRAM")), arguments);
        const auto ended = qScopeGuard([&] {
            process.kill();
            process.waitForFinished();
        });
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process.exitCode();
    }

    bool editInPlace()
    {
        const auto& [key, value] = anyOf(otherValues());
        QVariantMap values = m_fileValues;
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
        tell(QStringLiteral("the file is edited in place: %1").arg(value.isValid() ? key + " = " + shown(value)
                                                                                  : key + " removed"));
        if (!writeInPlace(path(), PropertyList::toXml(values)))
            return broken(QStringLiteral("the test could not edit the file"));
        if (!checkValues({{key, {value}}}, QStringLiteral("after the edit")))
            return false;
        othersStored(key, value);
        return settle(QStringLiteral("after the edit"));
    }

    bool installer()
    {
        const QString code = QStringLiteral("c%1").arg(pick(0x10000), 4, 16, QLatin1Char('0'));
        bool stored = false;
        // The real program a few times, where the lock is free (it would wait for it for a few seconds); otherwise
        // the same store of its own keys in this process.
        const bool real = !m_lock && chance(0.3);
        if (real) {
            const std::optional<int> status = runProgram({QStringLiteral("-install"), code});
            if (!status)
                return broken(QStringLiteral("the installer did not end"));
            stored = *status == 0;
        } else {
            UserDefaults own(path(), UserDefaults::Holding::ownKeys);
            own.setObject(codeKey, code);
            stored = own.synchronize();
        }
        tell(QStringLiteral("%1 records the code %2%3")
                 .arg(real ? QStringLiteral("the installer (a real process)") : QStringLiteral("an installer"), code,
                      stored ? QString() : QStringLiteral(" and says it could not")));
        return afterOtherWrite(QStringLiteral("the installer"), stored, codeKey, code);
    }

    // Another start of the program that is not the launcher: it holds its own keys, whatever it finds.
    bool feedback()
    {
        tell(QStringLiteral("the program is started with -feedback"));
        const QByteArray before = m_unreadable ? QByteArray() : bytesOf(path());
        if (!runProgram({QStringLiteral("-feedback")}))
            return broken(QStringLiteral("the program started with -feedback did not end"));
        if (!checkAsides(false, QStringLiteral("the program started with -feedback")) || !checkLink())
            return false;
        if (!m_unreadable && bytesOf(path()) != before)
            return broken(QStringLiteral("the program started with -feedback changed the settings file"));
        return settle(QStringLiteral("after -feedback"));
    }

    // ---- what happens to the file

    bool damage()
    {
        const QByteArray whole = bytesOf(path());
        QByteArray bytes;
        const bool cut = whole.size() > 2 && chance(0.6);
        if (cut) {
            bytes = whole.left(1 + pick(int(whole.size()) - 2));
        } else {
            bytes.resize(8 + pick(120));
            for (char& c : bytes)
                c = char(pick(256));
            bytes.prepend("<?xml ");
        }
        tell(cut ? QStringLiteral("the file is cut to %1 of %2 bytes").arg(bytes.size()).arg(whole.size())
                 : QStringLiteral("garbage is written over the file (%1 bytes)").arg(bytes.size()));
        if (!writeInPlace(path(), bytes) || bytesOf(path()) != bytes)
            return broken(QStringLiteral("the test could not damage the file"));
        m_damaged = true;
        m_damagedKept = false;
        m_damagedBytes = bytes;
        return settle(QStringLiteral("after the damage"));
    }

    bool makeLink()
    {
        tell(QStringLiteral("the settings file becomes a link into the user's dotfiles"));
        if (!QFile::rename(path(), linkTarget()) || !QFile::link(linkTarget(), path()))
            return broken(QStringLiteral("the test could not make the link"));
        m_link = true;
        return checkLink() && (settle(QStringLiteral("after the link")));
    }

    bool makeUnreadable()
    {
        tell(QStringLiteral("the file can no longer be read (mode 000)"));
        m_unreadable.emplace(path());
        if (!m_unreadable->isSet())
            return broken(QStringLiteral("the test could not make the file unreadable"));
        return settle(QStringLiteral("while unreadable"));
    }

    bool makeReadable()
    {
        tell(QStringLiteral("the file can be read again"));
        const bool untouched = m_unreadable->restore();
        m_unreadable.reset();
        if (!untouched)
            return broken(QStringLiteral("the file that could not be read was written or moved meanwhile"));
        return settle(QStringLiteral("once readable"));
    }

    bool step()
    {
        enum Event { assignE, other, edit, install, feedbackE, damageE, unreadable, readable, full, room, lock,
                     unlock, link, time, quitE, killE, restart };
        QList<std::pair<Event, int>> weights;
        const bool running = bool(m_launcher.defaults);
        const bool touchable = !m_unreadable && !m_damaged && !m_full;
        weights << std::pair{running ? assignE : restart, 30} << std::pair{other, 12} << std::pair{install, 8}
                << std::pair{time, 6} << std::pair{feedbackE, 2};
        if (touchable)
            weights << std::pair{edit, 4};
        if (!m_unreadable && !(m_full && !QFileInfo::exists(path())))
            weights << std::pair{damageE, 5};
        if (m_unreadable)
            weights << std::pair{readable, 15};
        else if (QFileInfo::exists(path()))
            weights << std::pair{unreadable, 3};
        if (m_disk)
            weights << std::pair{m_full ? room : full, m_full ? 15 : 3};
        weights << std::pair{m_lock ? unlock : lock, m_lock ? 15 : 3};
        if (touchable && !m_link && QFileInfo::exists(path()))
            weights << std::pair{link, 2};
        if (running)
            weights << std::pair{quitE, 6} << std::pair{killE, 3};
        int total = 0;
        for (const auto& [event, weight] : weights)
            total += weight;
        int roll = pick(total);
        Event event = weights.first().first;
        for (const auto& [candidate, weight] : weights) {
            if (roll < weight) {
                event = candidate;
                break;
            }
            roll -= weight;
        }
        switch (event) {
        case assignE: return assign();
        case other: return otherWriter();
        case edit: return editInPlace();
        case install: return installer();
        // A start of the program may wait a few seconds for a held lock: not then.
        case feedbackE: return m_lock ? true : feedback();
        case damageE: return damage();
        case unreadable: return makeUnreadable();
        case readable: return makeReadable();
        case full:
            tell(QStringLiteral("the disk fills up"));
            m_full = m_disk->fill();
            return settle(QStringLiteral("on a full disk"));
        case room:
            tell(QStringLiteral("room is made on the disk"));
            m_disk->makeRoom();
            m_full = false;
            return settle(QStringLiteral("once there is room"));
        case lock:
            tell(QStringLiteral("another process takes the writers' lock"));
            m_lock.emplace(path());
            if (!m_lock->isHeld())
                return broken(QStringLiteral("the test could not hold the writers' lock"));
            return settle(QStringLiteral("with the lock held"));
        case unlock:
            tell(QStringLiteral("the other process lets the lock go"));
            m_lock.reset();
            return settle(QStringLiteral("once the lock is free"));
        case link: return makeLink();
        case time:
            tell(QStringLiteral("a few seconds pass"));
            m_clock.advance(UserDefaults::saveRetryDelay + 1);
            return settle(QStringLiteral("after a few seconds"));
        case quitE: return quit();
        case killE: return kill();
        case restart: return start();
        }
        return true;
    }

    // Everything in the way goes, the launcher quits, and a last start finds all that must have survived.
    bool finish()
    {
        tell(QStringLiteral("the end: whatever was in the way goes"));
        m_lock.reset();
        if (m_disk)
            m_disk->makeRoom();
        m_full = false;
        if (m_unreadable && !makeReadable())
            return false;
        if (m_launcher.defaults && !(probe(QStringLiteral("at the end")) && quit()))
            return false;
        return start() && quit();
    }

    quint64 m_seed;
    std::mt19937_64 m_random;
    QString m_home;
    SmallDisk* m_disk;
    TestClock m_clock;
    QStringList m_story;
    QString m_broken;

    Launcher m_launcher;
    // The model. What the file holds when it is whole and can be read.
    QVariantMap m_fileValues;
    bool m_fileExists = false;
    // The file at the settings' place holds these bytes, which do not decode; kept: a whole copy of them is kept
    // aside already (what a link leads to stays damaged until its replacement is written through the link).
    bool m_damaged = false;
    bool m_damagedKept = false;
    QByteArray m_damagedBytes;
    // What each damaged file set aside held.
    QList<QByteArray> m_keptAside;
    // The launcher's changes not written yet, and what it may hold of each key besides (what it read, and what
    // other writers stored since, which it may have taken in).
    QVariantMap m_pending;
    QHash<QString, QList<QVariant>> m_held;
    // The launcher set a damaged file aside and has not written its replacement yet; what others stored since.
    bool m_replacing = false;
    QVariantMap m_othersSinceAside;
    // A start has found the settings damaged; the onboarding was completed and written.
    bool m_damagedStart = false;
    bool m_onboarded = false;
    bool m_link = false;
    bool m_full = false;
    std::optional<test::FileNobodyMayOpen> m_unreadable;
    std::optional<test::SettingsWritersLockHolder> m_lock;
};

} // namespace

class TestSettingsSequences : public QObject {
    Q_OBJECT

private slots:
    void randomSequencesLoseNothing()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUILLSPAN_PROGRAM"), "QUILLSPAN_PROGRAM names the program to start");
        bool replay = false;
        const quint64 replayed = qEnvironmentVariable("QUILLSPAN_SEQUENCE_SEED").toULongLong(&replay);
        bool firstGiven = false;
        const quint64 first = qEnvironmentVariable("QUILLSPAN_SEQUENCE_FIRST_SEED").toULongLong(&firstGiven);
        bool countGiven = false;
        const int count = qEnvironmentVariableIntValue("QUILLSPAN_SEQUENCES", &countGiven);
        // The sanitizers' builds run fewer, each step being slower there.
        const int sequences = replay ? 1 : countGiven ? count : int(300 / test::slowdown);
        // The thread that reads and writes the settings is held to permission bits, as any user is.
        const test::PermissionBitsHold hold;
        QVERIFY(hold.isSet());
        const QString root = test::isolatedDirectory() + QStringLiteral("/disk");
        SmallDisk disk(root);
        if (!disk.problem().isEmpty())
            qWarning("no full disk in these sequences: %s", qPrintable(disk.problem()));
        for (int i = 0; i < sequences; ++i) {
            const quint64 seed = replay ? replayed : (firstGiven ? first : 1) + quint64(i);
            Sequence sequence(seed, root + QStringLiteral("/sequence"), disk.problem().isEmpty() ? &disk : nullptr);
            if (!sequence.run(30))
                QFAIL(qPrintable(sequence.story()));
        }
    }
};

QUILLSPAN_TEST_MAIN(TestSettingsSequences)
#include "tst_SettingsSequences.moc"
