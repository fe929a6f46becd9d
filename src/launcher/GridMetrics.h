#pragma once

// The launcher's geometry as plain functions: the grid size the settings ask for, the folder grid's size, the
// flow layout that fits a grid into its bounds, where the chrome goes, and when a change of the window's size
// needs the pages rebuilt. Points, y axis down.

#include "platform/ui/CollectionView.h"

#include <QRectF>
#include <QSizeF>

namespace quill {

// A grid's size in icons.
struct GridSize {
    int rows = 0;
    int columns = 0;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};

// The settings' rows and columns as whole numbers. Stored settings are read unchecked, so a value that is not a
// finite number reads as its default (5 rows, 7 columns) and every value is kept within the sizes the settings
// offer (5 ... 9 rows, 6 ... 9 columns) before its fraction is dropped.
GridSize gridSizeFromSettings(double rows, double columns);

namespace grid {
inline constexpr qreal labelHeight = 34;
inline constexpr qreal smallestIcon = 32;
inline constexpr qreal preferredIconWidth = 64;
inline constexpr qreal largestInsetFraction = 0.15;
inline constexpr qreal folderInset = 60;
inline constexpr qreal folderFreeRoom = 120;
inline constexpr qreal folderIconGap = 8;
inline constexpr int folderMaxCount = 20;
// The icon drawn by a cell is never below this, whatever the item height.
inline constexpr qreal smallestCellIcon = 72;
} // namespace grid

enum class GridKind { main, folder };

// The icon size the settings' grid would get in bounds of `size` (the folder grid's estimate).
qreal folderIconEstimate(QSizeF size, GridSize settings);
// The folder grid for icons of side `iconSize` in bounds of `size`: at most 20 rows and 20 columns, at least 1.
GridSize folderGridSize(qreal iconSize, QSizeF size);

// The flow layout of a grid of `gridSize` in bounds of `size`: icons as large as the room allows (never below
// 32), cells at most as wide as 64 points or the icon, the rest of the room in the spacings (up to 150 points
// in the main grid, 40 in the folder grid) and then in equal margins, so the grid is centred.
CollectionViewFlowLayout gridFlowLayout(QSizeF size, GridSize gridSize, GridKind kind);
// The side of the icon a cell of that layout draws.
qreal cellIconSize(const CollectionViewFlowLayout& layout);

// True when the view's size changed enough to rebuild the pages: no size taken yet (zero), or the width or the
// height changed by more than 5 % of its last value. Smaller changes only refit the layout.
bool needsFullReload(QSizeF lastSize, QSizeF newSize);

// Where the launcher's chrome goes in a view of `size`. Frames of the search icon and field are in the search
// capsule's coordinates, the grid's in its container's.
struct ChromeLayout {
    static constexpr qreal searchWidth = 280;
    static constexpr qreal searchHeight = 40;
    static constexpr qreal searchCornerRadius = 25;
    static constexpr qreal searchTop = 65;
    static constexpr qreal menuSide = 36;
    static constexpr qreal menuCornerRadius = 18;
    static constexpr qreal menuGap = 12;
    static constexpr qreal gridGapBelowSearch = 30;
    static constexpr qreal gridBottomMargin = 160;
    static constexpr qreal gridOverhang = 2;
    static constexpr qreal pageControlBottomMargin = 108;
    static constexpr qreal folderPageControlBottomMargin = 28;
    // The save-failure notice's bottom edge above the view's, below the page dots.
    static constexpr qreal saveFailureNoticeBottomMargin = 20;

    QRectF searchFieldContainer;
    QRectF searchIconView;
    QRectF searchField;
    QRectF menuButtonContainer;
    QRectF mainCollectionContainer;
    QRectF mainCollectionView;

    // `searchFieldHeight` is the field's own height; it is centred in the capsule.
    static ChromeLayout forViewSize(QSizeF size, qreal searchFieldHeight);
    // The page dots of `dotsSize`, centred under `anchor` with their bottom `bottomMargin` above its bottom
    // edge: the view (108) or, while a folder is shown, the folder panel (28).
    static QRectF pageControlFrame(QSizeF dotsSize, const QRectF& anchor, qreal bottomMargin);
};

} // namespace quill
