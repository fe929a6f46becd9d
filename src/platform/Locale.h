#pragma once

#include <QStringList>

namespace quill {

// The user's preferred languages as BCP 47 tags, most preferred first ("zh-Hans-CN", "en-US", ...).
QStringList preferredLanguages();

// The localizations among `available` (folder names such as "en", "zh_CN", "zh-Hans", "English") that fit
// `preferred`, best first; falls back to `developmentRegion`, then "Base".
QStringList preferredLocalizations(const QStringList& available, const QStringList& preferred,
                                   const QString& developmentRegion = QStringLiteral("en"));

} // namespace quill
