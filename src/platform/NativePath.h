#pragma once

// File names as the file system holds them: bytes, usually UTF-8 but not always (an archive unpacked from another
// system can leave "Caf\xe9.app"). Qt's own file classes turn such a name into text that no longer names the
// file, so every path that comes from the disk travels as a QString whose undecodable bytes are kept as lone
// surrogates U+DC80..U+DCFF, one per byte, and becomes bytes again only here. A valid UTF-8 name decodes to the
// same text as anywhere else; decode then encode gives back the very bytes. Such a path must reach the system
// through these functions, not through QFile, QFileInfo, QDir or QProcess.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quill::NativePath {

// The file system's bytes for `path`. A lone surrogate that stands for no byte becomes '?', as in any other
// conversion to UTF-8.
QByteArray encode(const QString& path);
// The bytes to hand to a system call: none for a path holding a NUL, which the system would end there and so
// reach whatever the part before it names.
std::optional<QByteArray> systemPath(const QString& path);
// `bytes` as text: UTF-8, each byte of an undecodable sequence as U+DC00 + byte.
QString decode(const QByteArray& bytes);
// The path as a person reads it: every kept byte shown as U+FFFD.
QString forDisplay(const QString& path);
// The file address of an absolute path, its bytes percent-encoded as they are.
QUrl fileUrl(const QString& absolutePath);

enum class Kind { missing, file, directory, link, other };
enum class Links { follow, notFollowed };
// What `path` names; `link` only when links are not followed.
Kind kindOf(const QString& path, Links links = Links::follow);
bool isExecutable(const QString& path);
// The path with every link resolved; nullopt when some part of it does not exist.
std::optional<QString> canonical(const QString& path);
// The names in a folder, without "." and ".."; empty when it cannot be listed.
QStringList entries(const QString& folder);

} // namespace quill::NativePath
