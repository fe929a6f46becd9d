/*
 * Reads capped outside files through OutsideFile::readCapped and parses property-list bytes into a
 * dictionary.
 */
#include "tracking/TrackingFiles.h"

#include "platform/OutsideFile.h"
#include "platform/PropertyList.h"

namespace quill::TrackingFiles {

std::optional<QByteArray> readRegularFile(const QString& path, qint64 cap) { return OutsideFile::readCapped(path, cap); }

std::optional<QVariantMap> readPropertyListDictionary(const QString& path, qint64 cap)
{
    const auto bytes = readRegularFile(path, cap);
    const auto root = bytes ? PropertyList::parse(*bytes) : std::nullopt;
    // A file that cannot be read, bytes that do not parse or a root that is not a dictionary all
    // yield nullopt.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

} // namespace quill::TrackingFiles
