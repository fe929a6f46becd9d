#pragma once

// Where things live. Absolute macOS-style paths ("/Applications", "/private/...", "/usr/bin/getconf") are
// resolved under the system root, which is "/" unless QUILLSPAN_SYSTEM_ROOT names another folder (tests and
// the demo use a folder of their own).

#include <QString>

namespace quill::Paths {

QString home();
// The user's Application Support folder: the XDG data home.
QString applicationSupport();
QString systemRoot();
// `absolutePath` resolved under the system root; "/" gives the root itself.
QString systemPath(const QString& absolutePath);

} // namespace quill::Paths
