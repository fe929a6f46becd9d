#pragma once

// System-wide keyboard shortcuts by name. A name carries no default shortcut: nothing is bound until the user
// records one, and each name's shortcut is kept in the user defaults. Any number of handlers can be registered for
// a name; all of them run when its shortcut is released (key up, not key down). Binding the shortcuts system-wide
// belongs to a binder of the display system that the program installs at start (platform/ui); without one the
// service still records and stores shortcuts, they just do not act. Shortcuts that the defaults take from their file
// later (one that could not be read at the start, or another writer's) are bound then. Main thread only.

#include "platform/NotificationCenter.h"
#include "platform/Publisher.h"
#include "platform/UserDefaults.h"

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quill {

// Posted on the default notification centre with the service as sender, on the main thread, when the stored
// shortcuts may have changed other than through `setShortcut`: the defaults took what their file holds.
inline const QString KeyboardShortcutsStoredDidChange = QStringLiteral("KeyboardShortcutsStoredDidChange");

class KeyboardShortcuts {
public:
    // One key with its modifiers (Shift, Control, Alt, Meta only).
    using Shortcut = QKeyCombination;

    class Name {
    public:
        explicit Name(QString rawValue) : m_rawValue(std::move(rawValue)) {}
        const QString& rawValue() const { return m_rawValue; }
        bool operator==(const Name&) const = default;

    private:
        QString m_rawValue;
    };

    // Makes shortcuts work system-wide, reports each release to `shortcutReleased` and, after each binding, the
    // shortcuts it could not bind because another application holds them to `reportTakenElsewhere`.
    class HotKeyBinder {
    public:
        virtual ~HotKeyBinder() = default;
        // Replaces whatever was bound before with exactly these shortcuts.
        virtual void bind(const QList<Shortcut>& shortcuts) = 0;
        // Another application holds the shortcut system-wide, so binding it here would fail.
        virtual bool isTakenElsewhere(const Shortcut& shortcut) = 0;
    };

    // The service over the user's defaults.
    static KeyboardShortcuts& shared();

    explicit KeyboardShortcuts(UserDefaults& defaults);
    ~KeyboardShortcuts();
    KeyboardShortcuts(const KeyboardShortcuts&) = delete;
    KeyboardShortcuts& operator=(const KeyboardShortcuts&) = delete;

    // Adds a handler that runs each time the name's shortcut is released.
    void onKeyUp(const Name& name, std::function<void()> handler);

    // What became of a shortcut given to `setShortcut`.
    enum class Outcome {
        stored,
        heldByAnotherName, // another name has it: one press would run both names' handlers
        takenElsewhere,    // another application holds it system-wide
    };

    // The stored shortcut; nullopt when none is stored or what is stored is not a usable shortcut.
    std::optional<Shortcut> shortcut(const Name& name) const;
    // Stores the name's shortcut (nullopt clears it); it takes effect at once. A combination that is no usable
    // shortcut (see `normalized`) clears it too; modifiers other than the four are dropped. A shortcut that
    // another name has, or that another application holds, is refused and the stored one stays.
    Outcome setShortcut(const Name& name, std::optional<Shortcut> shortcut);
    // The first name other than `except` (by raw value) whose stored shortcut this is.
    std::optional<Name> nameWithShortcut(const Shortcut& shortcut, const Name& except) const;

    // While a recorder listens, the shortcuts are let go system-wide (so pressing one records it rather than
    // running it); they are bound again when the last suspension is resumed.
    void suspendBindings();
    void resumeBindings();
    bool areBindingsSuspended() const { return m_suspensions > 0; }

    // The binder stays owned by the caller, which removes it (null) before it goes away.
    void setHotKeyBinder(HotKeyBinder* binder);
    HotKeyBinder* hotKeyBinder() const { return m_binder; }
    // Runs the handlers of every name whose shortcut this is.
    void shortcutReleased(const Shortcut& shortcut);
    // The binder's report after a binding: the shortcuts another application holds, which do nothing here. What
    // comes while the bindings are suspended (nothing is bound then) changes nothing.
    void reportTakenElsewhere(const QList<Shortcut>& shortcuts);
    // Whether the name's shortcut does nothing because another application held it at the last binding.
    bool isTakenElsewhere(const Name& name) const;
    // Runs `handler` now and after each report, with the shortcuts another application holds.
    [[nodiscard]] Subscription observeTakenElsewhere(std::function<void(const QList<Shortcut>&)> handler);

    // The combination as the service keeps it, or nullopt when it is no usable shortcut: no key that could be
    // bound (none, unknown, or a modifier alone), or a key without Control, Alt or Meta that may not stand alone.
    static std::optional<Shortcut> normalized(const Shortcut& shortcut);
    // A key that may be a global shortcut on its own, without a modifier: F1-F35 and the media keys.
    static bool standsAlone(Qt::Key key);
    // The user-defaults key that holds a name's shortcut.
    static QString defaultsKey(const Name& name);

private:
    void rebind();

    UserDefaults& m_defaults;
    std::map<QString, std::vector<std::function<void()>>> m_handlers;
    HotKeyBinder* m_binder = nullptr;
    NotificationCenter::Token m_defaultsObserver = 0;
    int m_suspensions = 0;
    Published<QList<Shortcut>> m_takenElsewhere;
};

} // namespace quill
