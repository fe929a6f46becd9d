#pragma once

// Finding the disk image an installation came from, and the tracking codes it may carry. Disk images mounted from
// a file are loop devices: the mount table (/proc/self/mountinfo) gives each mounted volume's device number, and
// the kernel's device tree (/sys) leads from that device, or a partition of it, to the loop device's backing file.
// Everything read here comes from outside and is treated as untrusted: sizes are checked before they are used, a
// code is at most 4095 bytes of valid UTF-8.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quill::DiskImages {

// The longest tracking code taken from any source, in UTF-8 bytes.
inline constexpr int maximumCodeBytes = 4095;
// A code that can be used: not empty, at most maximumCodeBytes.
bool isUsableCode(const QString& code);

struct MountedVolume {
    QString mountPoint;
    QString device; // "major:minor"
};
// The volumes of a mount table in /proc/<pid>/mountinfo form, in table order; malformed lines are skipped and the
// octal escapes of mount points ("\040" for a space) are undone.
QList<MountedVolume> parseMountInfo(const QByteArray& table);
QList<MountedVolume> mountedVolumes(const QString& mountInfoPath);

// The file behind the block device "major:minor" when it is a loop device or a partition of one, found under
// `sysfsRoot`; empty for any other device, and when the backing file was deleted.
QString backingFileForDevice(const QString& sysfsRoot, const QString& device);

// The file number of an image named "<anything>_nt<digits>[.<extension>]": the digits after the first "_nt" up to
// the last "." of the name (or its end); empty when they are missing or not all decimal digits.
QString fileIDFromImageName(const QString& fileName);

// Reads `length` bytes at `offset` into `buffer`; false unless all of them were read.
using ReadAt = std::function<bool(quint64 offset, char* buffer, quint64 length)>;
// The code of the trailer block at the end of an image of `size` bytes: "axzkjyg" at size - 527, then n as an
// unsigned big-endian 64-bit number, and the code's n bytes just before the marker. Valid only when
// size >= 528, 1 <= n <= 4095 and n + 527 < size; the text ends at its first zero byte and must be valid UTF-8.
QString codeFromTrailer(quint64 size, const ReadAt& readAt);
QString codeFromTrailerOfFile(const QString& path);

// The first of the file's tags (the extended attribute "user.xdg.tags", a comma-separated list), when usable.
QString codeFromFirstTag(const QString& path);

} // namespace quill::DiskImages
