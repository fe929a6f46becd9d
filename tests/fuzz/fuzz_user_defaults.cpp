// A user-defaults file holding the input: loaded (a damaged one is set aside), every typed read, and a save.

#include "FuzzTarget.h"

#include "platform/UserDefaults.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = quill::fuzz::scratchFolder() + QStringLiteral("/defaults");
    // Clears whatever the previous input's run left in the folder, so each run starts from a
    // folder holding only this input's file.
    QDir(folder).removeRecursively();
    const QString path = folder + QStringLiteral("/com.zentrova.Quillspan.plist");
    quill::fuzz::writeFile(path, quill::fuzz::input(data, size));
    quill::UserDefaults defaults(path);
    const QVariantMap all = defaults.dictionaryRepresentation();
    // Every key that loaded is read as every type, so each typed getter meets values of the wrong
    // kind as well as the right one.
    for (auto it = all.begin(); it != all.end(); ++it) {
        defaults.boolForKey(it.key());
        defaults.integerForKey(it.key());
        defaults.doubleForKey(it.key());
        defaults.stringForKey(it.key());
        defaults.dataForKey(it.key());
        defaults.arrayForKey(it.key());
        defaults.dictionaryForKey(it.key());
        defaults.dateForKey(it.key());
    }
    // A write followed by a save makes the object write back over whatever the damaged or odd
    // input left in memory.
    defaults.setInteger(QStringLiteral("fuzzed"), 1);
    defaults.synchronize();
    return 0;
}
