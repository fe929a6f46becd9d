#pragma once

// One cell of the launcher grid and of the folder grid: an application icon or a folder's glass mosaic, the title
// below it and, in edit mode, a small orange menu button at the top-left corner while the icon wiggles. The cell
// decides how a node looks: placeholders and the node being dragged are invisible, the title's size follows the
// icon's, and a selected cell gets a tinted, shadowed icon area.

#include "model/LauchpadItem.h"
#include "platform/ui/CollectionView.h"
#include "views/FolderIconView.h"
#include "views/IconAreaItem.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>

#include <functional>
#include <optional>

namespace quill {

class LaunchpadItemCell : public CollectionViewCell {
    Q_OBJECT

public:
    // The application icon's area: a square showing the icon scaled to fit, centred, clipped to the area's rounded
    // corners.
    class IconContainer : public IconAreaItem {
    public:
        explicit IconContainer(QGraphicsItem* parent);
        const QImage& image() const { return m_image; }
        void setImage(const QImage& image);
        void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    protected:
        void sizeChanged() override;

    private:
        // The icon fitted and clipped to the area's rounded corners, at `scale` pixels per point.
        QImage clippedIcon(qreal scale) const;
        QImage m_image;
        // What a frame draws: clippedIcon at the last display scale, made again when the image or the size
        // changes, so frames (a wiggle, a fading folder) draw one image and set no clip of their own.
        QImage m_clipped;
    };

    // The title: one line, centred, cut at the tail with an ellipsis, white with a soft dark shadow. Plain text.
    class TitleLabel : public QGraphicsItem {
    public:
        explicit TitleLabel(QGraphicsItem* parent);
        QString text() const { return m_text; }
        void setText(const QString& text);
        // Font size in pixels (halves allowed); the font is the system font at regular weight.
        qreal fontSize() const { return m_fontSize; }
        void setFontSize(qreal pixels);
        // Height of one line at the current size.
        qreal lineHeight() const;
        void setFrameSize(const QSizeF& size);
        // The text as drawn in the current width (possibly cut with an ellipsis).
        QString displayedText() const;

        QRectF boundingRect() const override;
        void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    private:
        QFont scaledFont() const;
        void invalidate();
        // What tells one drawn title from another at a display scale.
        QString renderingKey(qreal scale) const;
        // The text with its shadow over the bounding rectangle, at `scale` pixels per point.
        QImage render(qreal scale) const;
        QString m_text;
        qreal m_fontSize = 15;
        QSizeF m_size;
        QImage m_rendered;
    };

    // The edit-mode button: an orange disc with a white ellipsis. Its name is its accessibility text, "Menu".
    class MenuButton : public QGraphicsObject {
    public:
        explicit MenuButton(QGraphicsItem* parent);
        std::function<void()> onClicked;
        QRectF boundingRect() const override;
        void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    protected:
        void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
        void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    };

    // Where the cell's parts go for a cell of a given size, and how they look; pure, for the grid and for tests.
    struct Metrics {
        static constexpr qreal iconTop = 8;
        static constexpr qreal titleSpace = 34;
        static constexpr qreal titleGap = 6;
        static constexpr qreal menuButtonInset = 4;
        static constexpr qreal menuButtonSide = 32;
        static constexpr qreal cellCornerRadius = 12;

        // The icon: a square of side (height - 34), no wider than the cell, 8 points from the top, centred.
        static qreal iconSide(const QSizeF& cell);
        static QRectF iconFrame(const QSizeF& cell);
        // The title: 6 points below the icon, the cell's width, one line high but not below the cell's bottom.
        static QRectF titleFrame(const QSizeF& cell, qreal lineHeight);
        static QRectF menuButtonFrame();
        // side / 72 x 15 points; below 10 it is 10, otherwise at most 15, rounded to the nearest half point
        // (halves away from zero). Absent when the side is not positive (the font stays as it is).
        static std::optional<qreal> titleFontSize(qreal iconSide);
    };

    // The edit-mode rocking of the icon area: a rotation in radians and a horizontal offset in points.
    struct WigglePose {
        qreal rotation = 0;
        qreal offsetX = 0;
    };
    static constexpr qreal wiggleRotation = 0.02;
    static constexpr qreal wiggleOffset = 0.7;
    static constexpr double wiggleSwingDuration = 0.22;
    // The pose `elapsed` seconds after the wiggle started: a smooth swing from one extreme to the other in 0.22 s
    // (ease in, ease out) and back again, starting at (-0.02 rad, -0.7 pt), or at the opposite extremes for the
    // reversed phase, so that neighbouring cells rock against each other.
    static WigglePose wigglePose(double elapsed, bool reversedPhase);

    static QString reuseIdentifierName() { return QStringLiteral("LaunchpadItemCell"); }
    // The title shown for a node without one.
    static QString untitledText() { return QStringLiteral("Untitled"); }

    explicit LaunchpadItemCell(QGraphicsItem* parent = nullptr);
    ~LaunchpadItemCell() override;

    IconContainer* iconContainer() const { return m_iconContainer; }
    FolderIconView* folderIconView() const { return m_folderIconView; }
    TitleLabel* titleLabel() const { return m_titleLabel; }
    MenuButton* menuButton() const { return m_menuButton; }
    // Whichever of the icon container and the folder icon view is shown.
    IconAreaItem* visibleIconArea() const;

    bool isPlaceholder() const { return m_isPlaceholder; }
    bool usesFolderSelectionAppearance() const { return m_usesFolderSelectionAppearance; }
    void setUsesFolderSelectionAppearance(bool folderLook) { m_usesFolderSelectionAppearance = folderLook; }
    bool isWiggling() const { return m_isWiggling; }
    // Run with the cell when its menu button is clicked.
    std::function<void(LaunchpadItemCell&)> onMenuButtonTapped;

    // Shows a node: normal (visible, titled), dragged (invisible, no tooltip, no wiggle, no menu button) or a
    // placeholder (invisible and empty). The icon is the application's; folders draw their own.
    void configure(const LauchpadItem& item, const QImage& icon, bool isDragged);
    void updateSelectionAppearance();
    void setSelected(bool selected) override;

    // Edit mode. Starting does nothing while wiggling already or while the cell is invisible.
    void startWiggling(bool reversedPhase);
    void stopWiggling();

    void menuButtonClicked();
    void prepareForReuse() override;

protected:
    void layoutContents() override;

private:
    friend class WiggleClock;
    void applyIcon(const LauchpadItem& item, const QImage& icon);
    void clearTitleAndIcon();
    void applyWigglePose(double now);
    void resetWiggleTransforms();

    IconContainer* m_iconContainer = nullptr;
    FolderIconView* m_folderIconView = nullptr;
    TitleLabel* m_titleLabel = nullptr;
    MenuButton* m_menuButton = nullptr;
    bool m_isPlaceholder = false;
    bool m_usesFolderSelectionAppearance = false;
    bool m_isWiggling = false;
    bool m_wiggleReversed = false;
    double m_wiggleStart = 0;
};

} // namespace quill
