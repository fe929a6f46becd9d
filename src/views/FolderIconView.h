#pragma once

// A folder of the layout drawn as a square of glass holding a 3 x 3 mosaic of the first nine applications found
// in it. The mosaic is one bitmap composed off the main thread and kept in a process-wide cache under a key that
// changes whenever the picture would: the folder's identity, the icon size, the display scale and a hash of
// the folder's whole content (order, titles, applications and their modification dates).

#include "model/LauchpadItem.h"
#include "platform/Dispatch.h"
#include "platform/LruCache.h"
#include "views/IconAreaItem.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quill {

// Where the mosaics are laid out inside a canvas for an icon side S (points, y pointing down): tiles of
// 0.19 S with gaps of 0.03 S, so the canvas is 0.63 S; tile i sits at row i / 3 from the top, column i % 3.
struct MosaicGeometry {
    qreal side = 0;
    qreal tile = 0;
    qreal gap = 0;
    qreal canvas = 0;
    qreal tileCornerRadius = 0;

    static MosaicGeometry forSide(qreal side);
    QRectF tileRect(int index) const;
    // Pixels per side of the mosaic bitmap at a display scale: the canvas in pixels, truncated.
    int canvasPixels(qreal scale) const;
};

// Pixels per side of a redrawn tile icon: the tile at the display scale (at least 1x), rounded up, at least 1.
int tileIconPixels(qreal tile, qreal scale);

class FolderIconView : public IconAreaItem {
    Q_OBJECT

public:
    using ImageCache = LruCache<QString, QImage>;
    using PreviewCompletion = std::function<void(const QString& key, const QImage& image)>;

    // A 72 x 72 point view, like the one every grid cell makes.
    explicit FolderIconView(QGraphicsItem* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Shows the mosaic of a folder node, or nothing for any other node. A mosaic composed for a folder the view
    // no longer shows is dropped when it arrives. A view resized later asks again for its new size, so a cell
    // configured before the grid placed it does not keep an enlarged small mosaic.
    void requestPreview(const LauchpadItem& item);
    // Forgets the folder shown and its picture (a reused cell).
    void clearPreview();
    const std::optional<QString>& representedPreviewKey() const { return m_representedPreviewKey; }
    const QImage& compositeImage() const { return m_compositeImage; }

    // The glass square (0.82 of the smaller side, centred) and the mosaic inside it (0.63 of the side).
    QRectF glassRect() const;
    QRectF compositeRect() const;
    qreal glassCornerRadius() const;
    // Paints clear glass filling `glass` with rounded corners: the look of folders and of the folder-creation sign.
    static void paintGlass(QPainter* painter, const QRectF& glass, qreal radius);

    // The display scale a view draws for: its window's, else its screen's, else the primary screen's, else 2.
    static qreal displayScale(const QGraphicsItem* item);

    // Shared state and operations, usable from any thread.
    static ImageCache& previewCache();
    static ImageCache& tileIconCache();
    static DispatchQueue& renderQueue();
    // Where an application of the layout is (applicationLocation: a bookmark is believed only when it leads to
    // the application's own bundle); empty when nothing finds it.
    static QString locateApplication(const LauchpadItem::AppInfo& app);

    // "<id>#<side>@<scale>x#<content hash>", the side rounded and at least 1.
    static QString previewCacheKey(const LauchpadItem& item, qreal side, qreal scale);
    // A per-process hash of the whole item tree, bookmarks excepted.
    static qint64 contentHash(const LauchpadItem& item);
    // "<path>#<tile>@<scale>x#<modification date>", the tile rounded.
    static QString appIconCacheKey(const QString& path, qreal tile, qreal scale, double modificationDate);

    // Composes the mosaic, caches it under key when there is one, then runs completion (when given) on the main
    // queue with the key and the image, which is null for a folder without drawable applications.
    static void renderAndCachePreview(const LauchpadItem& item, const QString& key, qreal side, qreal scale,
                                      PreviewCompletion completion);
    // Schedules the missing mosaics of the folders among items on the render queue.
    static void prewarmPreviews(const std::vector<LauchpadItem>& items, qreal side, qreal scale);

    // The steps of composing.
    static QImage makeCompositeImage(const LauchpadItem& item, qreal side, qreal scale);
    static QList<QImage> collectPreviewIcons(const LauchpadItem& item, qreal tile, qreal scale);
    static QImage loadAppIcon(const QString& path, qreal tile, qreal scale);

protected:
    void sizeChanged() override;

private:
    void request(const LauchpadItem& item, bool keepShownImage);
    void applyPreview(const QString& key, const QImage& image);
    // The glass and the mosaic as pictures made unturned, turned with the painter (a wiggle).
    void paintTurned(QPainter* painter, const QRectF& glass);

    std::optional<QString> m_representedPreviewKey;
    // The folder shown, so that a view laid out after its request draws again at its real size.
    std::optional<LauchpadItem> m_representedItem;
    QImage m_compositeImage;
    // The mosaic with a clear pixel all round, for drawing it turned; made from the image with this cache key.
    QImage m_borderedComposite;
    qint64 m_borderedCompositeSource = 0;
};

} // namespace quill
