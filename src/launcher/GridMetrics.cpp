/*
 * Turns settings and view sizes into grid geometry. It turns stored row and column settings into
 * whole counts, estimates the folder icon size, counts how many folder cells fit, and builds the
 * flow layout (item size, spacings, insets) for the main and folder grids. gridFlowLayout tries
 * spacings in steps of 5 to find the largest icon, then spreads the room left over into the
 * spacing and centers the grid with the insets. ChromeLayout places the search field, the menu
 * button, the main grid and the page dots from the view size. needsFullReload says whether a size
 * change calls for a full reload.
 */
#include "launcher/GridMetrics.h"

#include "model/ConfigurationManager.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

int wholeCount(double value, double fallback, double minimum, double maximum)
{
    // NaN or infinite values take the fallback, and the result is clamped, then truncated. For
    // example, 6.9 gives 6 when 6 lies in the range.
    if (!std::isfinite(value))
        value = fallback;
    return int(std::trunc(std::clamp(value, minimum, maximum)));
}

// The horizontal inset of the main grid: what 64-point icons leave free, at most 15 % of the width.
qreal mainHorizontalInset(qreal width, int columns, qreal spacing)
{
    // When the icons and gaps are wider than the view, the free space turns negative and clamps to
    // 0, so the inset is never negative.
    return std::min(std::max((width - (grid::preferredIconWidth * columns + spacing * std::max(columns - 1, 0))) / 2,
                             qreal(0)),
                    grid::largestInsetFraction * width);
}

// The largest n in 1 ... 20 with n x cell + gap x (n - 1) <= room, found upwards; 1 when none fits.
int largestFittingCount(qreal cell, qreal room)
{
    int n = 1;
    // The loop stops at the first count that does not fit, or past the maximum, so n - 1 is the
    // last count that fits. For example, with a gap of 10, a cell of 80 and room of 260, the
    // counts 1, 2 and 3 fit (3 × 80 + 20 = 260) and 4 does not, giving 3.
    while (n <= grid::folderMaxCount && n * cell + grid::folderIconGap * (n - 1) <= room)
        ++n;
    return std::max(n - 1, 1);
}

} // namespace

GridSize gridSizeFromSettings(double rows, double columns)
{
    using Settings = ConfigurationManager;
    // A setting that is not finite falls back to 5 rows or 7 columns.
    return {wholeCount(rows, 5, Settings::minimumRows, Settings::maximumRows),
            wholeCount(columns, 7, Settings::minimumColumns, Settings::maximumColumns)};
}

qreal folderIconEstimate(QSizeF size, GridSize settings)
{
    const int c = settings.columns;
    const int r = settings.rows;
    // The same spacing sweep as the main grid of gridFlowLayout, over 10 to 150, is used here
    // without its centering. The result is capped by the width at spacing 10 and floored.
    const qreal width = size.width() - 2 * mainHorizontalInset(size.width(), c, 10);
    qreal best = grid::smallestIcon;
    for (int s = 10; s <= 150; s += 5) {
        const qreal fromHeight = (size.height() - s * (r - 1) - grid::labelHeight * r) / r;
        const qreal fromWidth = (width - s * (c - 1)) / c;
        best = std::max(best, std::max(grid::smallestIcon, std::min(fromHeight, fromWidth)));
    }
    return std::max(grid::smallestIcon, std::floor(std::min(std::floor((width - 10 * (c - 1)) / c), best)));
}

GridSize folderGridSize(qreal iconSize, QSizeF size)
{
    // A column is at least preferredIconWidth wide, and a row is the icon plus its label.
    // folderFreeRoom is kept free in each dimension.
    const int columns = largestFittingCount(std::max(grid::preferredIconWidth, iconSize),
                                            size.width() - grid::folderFreeRoom);
    const int rows = largestFittingCount(iconSize + grid::labelHeight, size.height() - grid::folderFreeRoom);
    return {rows, columns};
}

CollectionViewFlowLayout gridFlowLayout(QSizeF size, GridSize gridSize, GridKind kind)
{
    // The folder grid tries spacings 8 to 40 inside a fixed folderInset. The main grid tries 10 to
    // 150, with the inset from mainHorizontalInset and no vertical base.
    const bool folder = kind == GridKind::folder;
    // Counts below 1 become 1, so every division below has a nonzero divisor.
    const int r = std::max(gridSize.rows, 1);
    const int c = std::max(gridSize.columns, 1);
    const int firstSpacing = folder ? 8 : 10;
    const int largestSpacing = folder ? 40 : 150;
    const qreal w = size.width();
    const qreal h = size.height();

    const qreal baseVertical = folder ? grid::folderInset : 0;
    const qreal baseHorizontal = folder ? grid::folderInset : mainHorizontalInset(w, c, firstSpacing);
    const qreal usableWidth = w - 2 * baseHorizontal;
    const qreal usableHeight = h - 2 * baseVertical;

    // The spacing that gives the largest icon, then the widest cell; ties keep the smaller spacing.
    qreal bestIcon = grid::smallestIcon;
    qreal bestWidth = grid::preferredIconWidth;
    for (int s = firstSpacing; s <= largestSpacing; s += 5) {
        const qreal heightIcon = (usableHeight - s * (r - 1) - grid::labelHeight * r) / r;
        const qreal widthIcon = (usableWidth - s * (c - 1)) / c;
        const qreal icon = std::max(std::min(heightIcon, widthIcon), grid::smallestIcon);
        const qreal cellWidth = std::max(icon, std::min(widthIcon, grid::preferredIconWidth));
        if (icon > bestIcon || (icon == bestIcon && cellWidth > bestWidth)) {
            bestIcon = icon;
            bestWidth = cellWidth;
        }
    }

    // The item width is the column width at the smallest spacing, capped by the best cell width,
    // floored, and at least smallestIcon.
    const qreal itemWidth = std::max(
        grid::smallestIcon,
        std::floor(std::min(std::floor((usableWidth - firstSpacing * std::max(c - 1, 0)) / c), bestWidth)));
    // The icon is never taller than the item is wide.
    const qreal iconHeight = std::min(std::max(std::floor(bestIcon), grid::smallestIcon), itemWidth);
    const qreal itemHeight = iconHeight + grid::labelHeight;

    // The room left over is spread across the c - 1 gaps; a single column divides by 1. For
    // example, 700 wide with 7 items of 80 leaves 140, and 140 / 6 floors to 23, which already
    // lies within the folder's range of 8 to 40.
    const qreal horizontalSpacing = std::max<qreal>(
        firstSpacing, std::floor(std::min<qreal>(largestSpacing, std::max<qreal>(0, usableWidth - itemWidth * c) /
                                                                     std::max(c - 1, 1))));
    const qreal verticalSpacing = std::max<qreal>(
        firstSpacing, std::floor(std::min<qreal>(largestSpacing, std::max<qreal>(0, usableHeight - itemHeight * r) /
                                                                     std::max(r - 1, 1))));
    // The insets center the grid by adding half of the remaining room to the base, and never go
    // below the base. Continuing the example, 7 × 80 + 6 × 23 = 698, so the horizontal inset is
    // the base plus 1.
    const qreal verticalInset = std::max(
        baseVertical, (usableHeight - (itemHeight * r + std::max(r - 1, 0) * verticalSpacing)) / 2 + baseVertical);
    const qreal horizontalInset = std::max(
        baseHorizontal, (usableWidth - (itemWidth * c + std::max(c - 1, 0) * horizontalSpacing)) / 2 + baseHorizontal);

    CollectionViewFlowLayout layout;
    layout.itemSize = QSizeF(itemWidth, itemHeight);
    layout.minimumInteritemSpacing = horizontalSpacing;
    layout.minimumLineSpacing = verticalSpacing;
    layout.sectionInset = QMarginsF(horizontalInset, verticalInset, horizontalInset, verticalInset);
    return layout;
}

qreal cellIconSize(const CollectionViewFlowLayout& layout)
{
    return std::max(grid::smallestCellIcon, std::floor(layout.itemSize.height() - grid::labelHeight));
}

bool needsFullReload(QSizeF lastSize, QSizeF newSize)
{
    // A zero last size always reloads. Otherwise only a relative change above 5 % counts: a width
    // going from 1000 to 1040 is 4 % and does not, while 1000 to 1060 is 6 % and does.
    if (lastSize.width() == 0 && lastSize.height() == 0)
        return true;
    const auto changed = [](qreal before, qreal after) { return std::abs(after - before) / before > 0.05; };
    return changed(lastSize.width(), newSize.width()) || changed(lastSize.height(), newSize.height());
}

ChromeLayout ChromeLayout::forViewSize(QSizeF size, qreal searchFieldHeight)
{
    ChromeLayout layout;
    // The search field is centered across the width. Its icon sits 15 in from the left edge, and
    // the text field runs from 5 past the icon to 16 short of the right edge.
    layout.searchFieldContainer = QRectF((size.width() - searchWidth) / 2, searchTop, searchWidth, searchHeight);
    layout.searchIconView = QRectF(15, (searchHeight - 20) / 2, 20, 20);
    const qreal fieldLeft = layout.searchIconView.right() + 5;
    layout.searchField = QRectF(fieldLeft, (searchHeight - searchFieldHeight) / 2, searchWidth - 16 - fieldLeft,
                                searchFieldHeight);
    layout.menuButtonContainer = QRectF(layout.searchFieldContainer.right() + menuGap,
                                        layout.searchFieldContainer.center().y() - menuSide / 2, menuSide, menuSide);
    const qreal gridTop = layout.searchFieldContainer.bottom() + gridGapBelowSearch;
    layout.mainCollectionContainer =
        QRectF(0, gridTop, size.width(), std::max<qreal>(0, size.height() - gridBottomMargin - gridTop));
    // The collection view reaches gridOverhang above and below its container, in the container's
    // coordinates.
    layout.mainCollectionView = QRectF(0, -gridOverhang, size.width(),
                                       layout.mainCollectionContainer.height() + 2 * gridOverhang);
    return layout;
}

QRectF ChromeLayout::pageControlFrame(QSizeF dotsSize, const QRectF& anchor, qreal bottomMargin)
{
    // The dots are centered horizontally on the anchor, with their bottom bottomMargin above the
    // anchor's bottom.
    return QRectF(anchor.center().x() - dotsSize.width() / 2, anchor.bottom() - bottomMargin - dotsSize.height(),
                  dotsSize.width(), dotsSize.height());
}

} // namespace quill
