/*
 * Supplies facts about the machine and the running application: a per-application hardware
 * identifier derived from the machine id, the system version from os-release or the kernel, CPU
 * vendor detection, a tracking category built from version strings, and a scan of running
 * processes. Each reader of a system file has a pure counterpart that takes the file's bytes,
 * which keeps parsing apart from file access. An unreadable file yields an empty or false result.
 */
#include "tracking/OCBridging.h"

#include "platform/Bundle.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <algorithm>

#include <sys/utsname.h>
#include <unistd.h>

namespace quill {

namespace {

// Keys the machine-id hash to this application, so the identifier means nothing to any other program.
constexpr char applicationKey[] = "com.zentrova.Quillspan.hardware-id";
constexpr int identifierLength = 32;

// Small text files of the system and the kernel, read like any file from outside.
std::optional<QByteArray> readSystemFile(const QString& path)
{
    return OutsideFile::read(path, OutsideFile::Kind::propertyList);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The version numbers at the start of `text` ("12", "6.1.0-18-amd64", "24.04.1 LTS"), as "major.minor.patch".
QString threeNumbers(const QString& text)
{
    // Takes up to three dot-separated numbers at the start of the text; missing parts become 0 and
    // leading zeros go away, so "24.04.1 LTS" gives "24.4.1" and "12" gives "12.0.0".
    static const QRegularExpression leading(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,9}))?(?:\\.(\\d{1,9}))?"));
    const auto match = leading.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const auto number = [&](int group) {
        const QString captured = match.captured(group);
        return captured.isEmpty() ? QStringLiteral("0") : QString::number(captured.toLongLong());
    };
    return number(1) + QLatin1Char('.') + number(2) + QLatin1Char('.') + number(3);
}

} // namespace

bool OCBridging::isSandboxed()
{
    return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

QString OCBridging::hardwareIDForMachineID(const QByteArray& machineIdFileContents)
{
    const QByteArray id = machineIdFileContents.trimmed().toLower();
    // Only 32 hex digits are accepted, after trimming and lowering the case; an id made only of
    // zeros is refused as well.
    if (id.size() != 32 || !std::all_of(id.begin(), id.end(), isHexDigit) || id.count('0') == id.size())
        return {};
    const QByteArray mac = QMessageAuthenticationCode::hash(applicationKey, id, QCryptographicHash::Sha256);
    // HMAC-SHA256 gives 64 hex characters, and the first 32 of them are the identifier.
    return QString::fromLatin1(mac.toHex().left(identifierLength));
}

QString OCBridging::HardwareID()
{
    const auto contents = readSystemFile(Paths::systemPath(QStringLiteral("/etc/machine-id")));
    return contents ? hardwareIDForMachineID(*contents) : QString();
}

QString OCBridging::lengthenedHardwareID(const QString& identifier, bool lengthen)
{
    if (!lengthen)
        return identifier;
    if (identifier.size() >= identifierLength)
        return identifier.left(identifierLength);
    // A short identifier is padded with 'X': "abc" becomes "abc" followed by 29 'X', and an empty
    // one becomes 32 'X'.
    return identifier + QString(identifierLength - identifier.size(), QLatin1Char('X'));
}

QString OCBridging::getHardWareId(bool lengthen)
{
    return lengthenedHardwareID(HardwareID(), lengthen);
}

QString OCBridging::appName()
{
    return QStringLiteral("VarkoQuillspan");
}

QString OCBridging::systemVersionFrom(const QByteArray& osRelease, const QByteArray& kernelRelease)
{
    for (const QByteArray& rawLine : osRelease.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("VERSION_ID="))
            continue;
        QByteArray value = line.mid(int(qstrlen("VERSION_ID=")));
        // Matching single or double quotes around the value are removed, so VERSION_ID="24.04"
        // gives 24.04.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        const QString version = threeNumbers(QString::fromUtf8(value));
        if (!version.isEmpty())
            return version;
    }
    // Used only when no VERSION_ID line yields a number; for example, kernel "6.1.0-18-amd64"
    // gives "6.1.0".
    return threeNumbers(QString::fromUtf8(kernelRelease));
}

QString OCBridging::systemVersion()
{
    auto osRelease = readSystemFile(Paths::systemPath(QStringLiteral("/etc/os-release")));
    if (!osRelease)
        osRelease = readSystemFile(Paths::systemPath(QStringLiteral("/usr/lib/os-release")));
    struct utsname names {};
    const QByteArray kernel = ::uname(&names) == 0 ? QByteArray(names.release) : QByteArray();
    return systemVersionFrom(osRelease.value_or(QByteArray()), kernel);
}

bool OCBridging::cpuInfoNamesApple(const QByteArray& cpuInfo)
{
    for (const QByteArray& rawLine : cpuInfo.split('\n')) {
        const int colon = rawLine.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = rawLine.left(colon).trimmed();
        const QByteArray value = rawLine.mid(colon + 1).trimmed();
        if (key == "model name" && value.contains("Apple"))
            return true;
        // Either line alone is enough, and the implementer value is compared without regard to
        // case.
        if (key == "CPU implementer" && value.toLower() == "0x61")
            return true;
    }
    return false;
}

bool OCBridging::runningOnAppleSilicon()
{
    // Computed at the first call and kept for the life of the process, so later reads of
    // /proc/cpuinfo never happen.
    static const bool apple = [] {
        const auto info = readSystemFile(QStringLiteral("/proc/cpuinfo"));
        return info && cpuInfoNamesApple(*info);
    }();
    return apple;
}

QString OCBridging::categoryFor(const QString& version, const QString& build)
{
    // Version "2.1.0" and build "310" give "quillspan_cn_v2_1_0_310".
    return QStringLiteral("quillspan_cn_v") + formatString(version) + QLatin1Char('_') + formatString(build);
}

QString OCBridging::category()
{
    const QVariantMap& info = Bundle::main().infoDictionary();
    return categoryFor(info.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                       info.value(QStringLiteral("CFBundleVersion")).toString());
}

QString OCBridging::formatString(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Works per code point, so a character outside the Basic Multilingual Plane becomes one
    // underscore rather than two; "1.2-b" becomes "1_2_b".
    for (const char32_t c : text.toUcs4()) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        result.append(kept ? QChar(char16_t(c)) : QLatin1Char('_'));
    }
    return result;
}

bool OCBridging::ProcessIsRunning(const QString& name)
{
    if (name.isEmpty())
        return false;
    // The kernel keeps the first 15 bytes of a command name.
    const QByteArray wanted = name.toUtf8().left(15);
    const QString own = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only numeric entries are processes, and the own process is skipped so that the caller
        // never finds itself.
        if (entry == own || entry.isEmpty() || !std::all_of(entry.begin(), entry.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        const auto comm = readSystemFile(proc.filePath(entry + QStringLiteral("/comm")));
        // The newline that ends comm is chopped before comparing it with the first 15 UTF-8 bytes
        // of the name.
        if (comm && comm->chopped(comm->endsWith('\n') ? 1 : 0) == wanted)
            return true;
    }
    return false;
}

} // namespace quill
