#pragma once

// Small questions about the machine, the process and the application, for the tracking layer, the onboarding
// window and the About pane.
//
// The hardware identifier is never the machine's own identity: it is a hash of /etc/machine-id (under the system
// root) keyed for this application, so the raw id never leaves the machine and other programs cannot link it.

#include <QByteArray>
#include <QString>

namespace quill {

// The build's edition: 0 selects the maker's mainland-China website for the help, install-feedback and home pages
// and the tracking-code lookup; any other value selects the international website.
inline constexpr int editionSwitch = 0;

class OCBridging {
public:
    // True when the process environment has "APP_SANDBOX_CONTAINER_ID".
    static bool isSandboxed();
    // The application-specific hardware identifier (32 lowercase hexadecimal digits); empty when the machine has
    // no readable machine id.
    static QString HardwareID();
    // The same identifier; with `lengthen`, one shorter than 32 characters is filled up with "X" and a longer one
    // cut to 32.
    static QString getHardWareId(bool lengthen);
    static QString appName();
    // "major.minor.patch" of the operating system: VERSION_ID of /etc/os-release, else the kernel release.
    static QString systemVersion();
    static bool runningOnAppleSilicon();
    // "quillspan_cn_v<version>_<build>" with the main bundle's version and build passed through formatString.
    static QString category();
    // Every character outside A-Z, a-z, 0-9 and "_" replaced by "_", one for one.
    static QString formatString(const QString& text);
    // True when another process (not this one) has the command name `name` (the kernel keeps 15 bytes of it).
    static bool ProcessIsRunning(const QString& name);

    // The pieces behind the operations above, for the tracking objects and for tests.
    static QString hardwareIDForMachineID(const QByteArray& machineIdFileContents);
    static QString lengthenedHardwareID(const QString& identifier, bool lengthen);
    static QString systemVersionFrom(const QByteArray& osRelease, const QByteArray& kernelRelease);
    static bool cpuInfoNamesApple(const QByteArray& cpuInfo);
    static QString categoryFor(const QString& version, const QString& build);
};

} // namespace quill
