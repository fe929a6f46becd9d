// A layout database file holding the input, read as the system's database would be.

#include "FuzzTarget.h"

#include "model/LaunchpadDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = quill::fuzz::scratchFolder() + QStringLiteral("/db");
    quill::fuzz::writeFile(path, quill::fuzz::input(data, size));
    try {
        quill::readLaunchpadDatabase(path);
    } catch (const quill::MigrationError&) {
    }
    return 0;
}
