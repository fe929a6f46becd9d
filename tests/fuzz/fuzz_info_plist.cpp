// An application bundle whose Info.plist and InfoPlist.strings hold the input, and the strings parser on its own.

#include "FuzzTarget.h"

#include "platform/Bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = quill::fuzz::input(data, size);
    quill::parseStringsFile(bytes);
    const QString bundle = quill::fuzz::scratchFolder() + QStringLiteral("/Fuzzed.app");
    quill::fuzz::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), bytes);
    quill::fuzz::writeFile(bundle + QStringLiteral("/Contents/Resources/en.lproj/InfoPlist.strings"), bytes);
    if (const auto opened = quill::Bundle::open(bundle)) {
        opened->bundleIdentifier();
        opened->stringValue(QStringLiteral("CFBundleExecutable"));
        opened->localizedInfoDictionary({QStringLiteral("en")});
    }
    return 0;
}
