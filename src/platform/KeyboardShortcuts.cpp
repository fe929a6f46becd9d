/*
 * Keeps one shortcut per name in the user defaults as a map of two integers, and keeps the
 * binder's system-wide bindings in step with the names that have handlers. Every read goes back to
 * the defaults through `shortcut`, which checks the stored fields and normalizes them again, so a
 * damaged or hand-edited entry reads as no shortcut. Every change ends in `rebind`, which hands
 * the binder the full list: storing, a new handler, a suspension, a new binder, or the defaults
 * reloading their file. The binder calls back `shortcutReleased` and `reportTakenElsewhere`.
 */
#include "platform/KeyboardShortcuts.h"

#include <QVariantMap>

#include <limits>

namespace quill {

namespace {

const QString keyField = QStringLiteral("key");
const QString modifiersField = QStringLiteral("modifiers");

constexpr Qt::KeyboardModifiers shortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Keys that only change how other keys act, lock keys included, cannot be a shortcut's key on
// their own.
bool isModifierKey(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// Integers come back from the property list as 64-bit values; anything else under these fields is damage.
std::optional<int> storedInt(const QVariant& value)
{
    // Int is accepted as well as LongLong; a string or double under the field counts as damage
    // rather than being converted.
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return std::nullopt;
    const qint64 n = value.toLongLong();
    // The range check means the cast to int below never truncates.
    if (n < 0 || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}

} // namespace

KeyboardShortcuts& KeyboardShortcuts::shared()
{
    static KeyboardShortcuts service(UserDefaults::standard());
    return service;
}

KeyboardShortcuts::KeyboardShortcuts(UserDefaults& defaults) : m_defaults(defaults)
{
    // The lambda holds `this`, so the destructor removes the observer before the service goes
    // away; only notifications with `m_defaults` as sender are observed.
    m_defaultsObserver = NotificationCenter::defaultCenter().addObserver(
        UserDefaultsDidChange, &m_defaults, nullptr, [this](const Notification&) {
            // Rebinds before posting, so observers that read `shortcut` find the new bindings
            // already in place.
            rebind();
            NotificationCenter::defaultCenter().post(KeyboardShortcutsStoredDidChange, this);
        });
}

KeyboardShortcuts::~KeyboardShortcuts() { NotificationCenter::defaultCenter().removeObserver(m_defaultsObserver); }

QString KeyboardShortcuts::defaultsKey(const Name& name)
{
    return QStringLiteral("KeyboardShortcuts_") + name.rawValue();
}

std::optional<KeyboardShortcuts::Shortcut> KeyboardShortcuts::normalized(const Shortcut& shortcut)
{
    const int key = int(shortcut.key());
    if (key <= 0 || key == Qt::Key_unknown || isModifierKey(Qt::Key(key)))
        return std::nullopt;
    // Every bit but the four is dropped. Example: Shift+A keeps only Shift, has no Control, Alt or
    // Meta, and A does not stand alone, so it is refused; Shift+F5 is kept because F5 stands
    // alone.
    const Qt::KeyboardModifiers modifiers = shortcut.keyboardModifiers() & shortcutModifiers;
    // Grabbed system-wide, a key without Control, Alt or Meta (Shift alone included) would be taken from every
    // other application's typing.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !standsAlone(Qt::Key(key)))
        return std::nullopt;
    return Shortcut(modifiers, Qt::Key(key));
}

void KeyboardShortcuts::onKeyUp(const Name& name, std::function<void()> handler)
{
    // Appends, so registering the same handler twice runs it twice per release; rebinding at once
    // makes a stored shortcut live as soon as its name gets its first handler.
    m_handlers[name.rawValue()].push_back(std::move(handler));
    rebind();
}

std::optional<KeyboardShortcuts::Shortcut> KeyboardShortcuts::shortcut(const Name& name) const
{
    const QVariant stored = m_defaults.objectForKey(defaultsKey(name));
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap fields = stored.toMap();
    const auto key = storedInt(fields.value(keyField));
    const auto modifiers = storedInt(fields.value(modifiersField));
    // Key codes and modifiers are separate bits; a value with the other's bits was not written by this service.
    if (!key || !modifiers || (*key & int(Qt::KeyboardModifierMask)) != 0 ||
        (*modifiers & ~int(Qt::KeyboardModifierMask)) != 0)
        return std::nullopt;
    // Normalizing again means a stored combination that no longer passes, such as a plain letter
    // from another writer, reads as nullopt.
    return normalized(Shortcut(Qt::KeyboardModifiers(*modifiers), Qt::Key(*key)));
}

bool KeyboardShortcuts::standsAlone(Qt::Key key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    switch (key) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaStop:
    case Qt::Key_MediaPrevious:
    case Qt::Key_MediaNext:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaRecord:
    case Qt::Key_VolumeDown:
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeUp:
        return true;
    default:
        return false;
    }
}

KeyboardShortcuts::Outcome KeyboardShortcuts::setShortcut(const Name& name, std::optional<Shortcut> shortcut)
{
    // A combination that fails normalization becomes nullopt here, so it clears the stored
    // shortcut below and still reports `stored`.
    if (shortcut)
        shortcut = normalized(*shortcut);
    // Conflicts are checked only for a new shortcut; clearing, or storing the one the name already
    // has, always succeeds.
    if (shortcut && shortcut != this->shortcut(name)) {
        if (nameWithShortcut(*shortcut, name))
            return Outcome::heldByAnotherName;
        if (m_binder && m_binder->isTakenElsewhere(*shortcut))
            return Outcome::takenElsewhere;
    }
    if (shortcut)
        m_defaults.setObject(defaultsKey(name),
                             QVariantMap{{keyField, qint64(shortcut->key())},
                                         {modifiersField, qint64(shortcut->keyboardModifiers().toInt())}});
    else
        m_defaults.removeObject(defaultsKey(name));
    rebind();
    return Outcome::stored;
}

// Every name that has a shortcut has it in the defaults, whether or not something listens to it yet.
std::optional<KeyboardShortcuts::Name> KeyboardShortcuts::nameWithShortcut(const Shortcut& shortcut,
                                                                           const Name& except) const
{
    // An empty name gives the bare prefix "KeyboardShortcuts_", so the rest of each matching
    // defaults key is the name.
    const QString prefix = defaultsKey(Name(QString()));
    const QVariantMap stored = m_defaults.dictionaryRepresentation();
    for (auto it = stored.keyBegin(); it != stored.keyEnd(); ++it) {
        if (!it->startsWith(prefix))
            continue;
        const Name name(it->mid(prefix.size()));
        // Each candidate is read through `shortcut`, so a damaged entry never counts as a
        // conflict.
        if (name != except && this->shortcut(name) == shortcut)
            return name;
    }
    return std::nullopt;
}

void KeyboardShortcuts::suspendBindings()
{
    // Suspensions nest; only the first one rebinds, which lets everything go.
    if (m_suspensions++ == 0)
        rebind();
}

void KeyboardShortcuts::resumeBindings()
{
    if (m_suspensions > 0 && --m_suspensions == 0)
        rebind();
}

void KeyboardShortcuts::setHotKeyBinder(HotKeyBinder* binder)
{
    if (binder == m_binder)
        return;
    // The old binder is emptied before it is dropped, so it keeps nothing bound for this service.
    if (m_binder)
        m_binder->bind({});
    m_binder = binder;
    if (!binder)
        m_takenElsewhere.assign({});
    rebind();
}

void KeyboardShortcuts::reportTakenElsewhere(const QList<Shortcut>& shortcuts)
{
    // Assigns only when the list differs from the last one.
    if (m_suspensions == 0 && shortcuts != m_takenElsewhere.value())
        m_takenElsewhere.assign(shortcuts);
}

bool KeyboardShortcuts::isTakenElsewhere(const Name& name) const
{
    const auto stored = shortcut(name);
    return stored && m_takenElsewhere.value().contains(*stored);
}

Subscription KeyboardShortcuts::observeTakenElsewhere(std::function<void(const QList<Shortcut>&)> handler)
{
    return m_takenElsewhere.subscribe(std::move(handler));
}

void KeyboardShortcuts::shortcutReleased(const Shortcut& shortcut)
{
    // Handlers are copied out first, so a handler that calls `onKeyUp` cannot grow the vectors
    // being walked.
    std::vector<std::function<void()>> handlers;
    for (const auto& [name, nameHandlers] : m_handlers) {
        // Names are matched through their stored shortcut, so every name sharing one runs on the
        // same release.
        if (this->shortcut(Name(name)) == shortcut)
            handlers.insert(handlers.end(), nameHandlers.begin(), nameHandlers.end());
    }
    // Handlers registered by a handler run from the next release on.
    for (const auto& handler : handlers)
        handler();
}

// Only names that something listens to are bound, so a recorded shortcut without handlers takes no key away from
// other applications.
void KeyboardShortcuts::rebind()
{
    if (!m_binder)
        return;
    QList<Shortcut> shortcuts;
    for (const auto& [name, handlers] : m_handlers) {
        // While suspended the loop ends at once, so the binder gets an empty list and lets every
        // shortcut go.
        if (m_suspensions > 0)
            break;
        const auto bound = shortcut(Name(name));
        if (bound && !shortcuts.contains(*bound))
            shortcuts.append(*bound);
    }
    m_binder->bind(shortcuts);
}

} // namespace quill
