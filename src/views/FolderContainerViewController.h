#pragma once

// The open folder, shown above the launcher grid: a dark translucent rounded panel holding the folder's own grid,
// with the folder's editable name above it. It grows out of the folder's icon when the folder opens and shrinks
// back into it when it closes, frame by frame on a display link of its own, on three tracks (panel, header,
// grid) that share one clock. It decides nothing about what is shown: its owner sets the title, shows the view,
// starts the animations and renames the folder when the title's editing ends.
//
// `animationToken` names the current open or close: the caller raises it before each one and passes the new
// value; an animation whose token is no longer current stops without its end and without its completion.

#include "platform/DisplayLink.h"
#include "platform/DisplayLinkTickCoalescer.h"
#include "views/FolderAnimation.h"

#include <QBasicTimer>
#include <QGraphicsObject>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsProxyWidget;

namespace quill {

class LaunchpadCollectionView;

// A plain item of a given size that draws nothing; its children are laid out by its owner.
class FolderOverlayItem : public QGraphicsObject {
    Q_OBJECT

public:
    explicit FolderOverlayItem(QGraphicsItem* parent = nullptr);
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);
    QRectF boundingRect() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

signals:
    void resized();

private:
    QSizeF m_size;
};

// The folder's name above the panel: one line, centred. While it is not being edited, a name too long for the field
// is cut at the tail with an ellipsis; while it is edited, the whole name scrolls as usual, with its selection and
// a blinking caret in the text's colour. (The line edit's own caret inverts what lies under it, and in the scene
// it lies on the field's transparent layer, where inverting shows nothing; the field draws its caret itself.)
class FolderTitleField : public QLineEdit {
    Q_OBJECT

public:
    explicit FolderTitleField(QWidget* parent = nullptr);
    // The text as it shows now.
    QString displayedText() const;
    // Where the caret is drawn now; empty while it is not (no focus, a selection, or the dark half of a blink).
    QRect caretRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QRect lineRect() const;
    // Shows the caret and starts its blink over (after a move, a change, or the focus coming in).
    void restartBlink();

    QBasicTimer m_blink;
    bool m_caretLit = false;
};

class FolderContainerViewController : public QObject {
    Q_OBJECT

public:
    static constexpr qreal kPanelTop = 150;
    static constexpr qreal kPanelBottom = 50;
    static constexpr qreal kPanelWidthFraction = 0.8;
    static constexpr qreal kPanelCornerRadius = 50;
    static constexpr qreal kGridOverhang = 2;
    static constexpr qreal kHeaderHeight = 32;
    static constexpr qreal kHeaderGap = 20;
    static constexpr qreal kTitleWidth = 300;

    // Takes the folder grid into the panel.
    explicit FolderContainerViewController(LaunchpadCollectionView* collectionView, QObject* parent = nullptr);
    // Stops the display link first.
    ~FolderContainerViewController() override;

    // The overlay's root item: hidden at rest, sized and placed by the owner (the panel and header follow).
    FolderOverlayItem* view() const { return m_view; }
    QGraphicsObject* headerView() const { return m_headerView; }
    FolderTitleField* titleLabel() const { return m_titleLabel; }
    QGraphicsObject* backgroundContainerView() const { return m_backgroundContainerView; }
    QGraphicsObject* contentMaskView() const { return m_contentMaskView; }
    LaunchpadCollectionView* collectionView() const { return m_collectionView; }

    int animationToken = 0;

    // `sourceFrame` is the folder icon's frame in scene coordinates, or none: the panel then grows from its own
    // centre at a tenth of its size.
    void animateOpen(std::optional<QRectF> sourceFrame, int token);
    // Shrinks into `targetFrame` (scene coordinates, or none). When it ends with its token still current, the view
    // is hidden and then `completion` runs. Without a display link it ends at once.
    void animateClose(std::optional<QRectF> targetFrame, int token, std::function<void()> completion = {});
    // Stops any animation and puts the overlay back at rest: hidden, unscaled, fully opaque.
    void resetPresentation();

    bool isAnimating() const { return m_folderDisplayLinkAnimation.has_value(); }
    // The panel's laid-out frame in the view's coordinates.
    QRectF panelFrame() const { return m_panelFrame; }

private:
    void layoutSubviews();
    bool hasFolderItems() const;
    FolderIconPlacement iconPlacement(const std::optional<QRectF>& sceneFrame, QPointF panelCentre) const;
    FolderPresentedState presentedState() const;
    void applyFolderAnimation(const FolderDisplayLinkAnimation& animation, double elapsed);
    bool startFolderAnimationDisplayLink(FolderDisplayLinkAnimation animation);
    void stopFolderAnimationDisplayLink();
    void folderAnimationDisplayLinkTick();

    // The scene owns the overlay once it is added to one and may delete it first.
    QPointer<FolderOverlayItem> m_view;
    FolderOverlayItem* m_headerView = nullptr;
    QGraphicsProxyWidget* m_titleProxy = nullptr;
    FolderTitleField* m_titleLabel = nullptr;
    QGraphicsObject* m_backgroundContainerView = nullptr;
    QGraphicsObject* m_contentMaskView = nullptr;
    QPointer<LaunchpadCollectionView> m_collectionView;
    QRectF m_panelFrame;

    std::unique_ptr<DisplayLink> m_folderAnimationDisplayLink;
    std::optional<FolderDisplayLinkAnimation> m_folderDisplayLinkAnimation;
    DisplayLinkTickCoalescer m_tickCoalescer{this};
};

} // namespace quill
