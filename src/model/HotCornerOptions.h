#pragma once

// The screen corners that show and hide the launcher, as a bit mask. A raw value read from storage is kept as it
// is, bits outside the four corners included.

#include <QtGlobal>

namespace quill {

struct HotCornerOptions {
    qint64 rawValue = 0;

    static const HotCornerOptions topLeft;
    static const HotCornerOptions topRight;
    static const HotCornerOptions bottomLeft;
    static const HotCornerOptions bottomRight;

    constexpr bool contains(HotCornerOptions corners) const { return (rawValue & corners.rawValue) == corners.rawValue; }
    constexpr void insert(HotCornerOptions corners) { rawValue |= corners.rawValue; }
    constexpr void remove(HotCornerOptions corners) { rawValue &= ~corners.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool operator==(const HotCornerOptions&) const = default;
};

inline constexpr HotCornerOptions HotCornerOptions::topLeft{1};
inline constexpr HotCornerOptions HotCornerOptions::topRight{2};
inline constexpr HotCornerOptions HotCornerOptions::bottomLeft{4};
inline constexpr HotCornerOptions HotCornerOptions::bottomRight{8};

} // namespace quill
