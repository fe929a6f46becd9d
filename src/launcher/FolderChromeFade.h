#pragma once

// The fades of the launcher's chrome around a folder: the search capsule, the gear capsule, the grid and the page
// dots fade out while a folder opens and back in when it closes, played frame by frame on the folder presenter's
// folder-chrome display link. A fade carries the id it was made with and the presentation token of its folder
// opening or closing; once either is no longer current, the fade stops without its completion.

#include <QGraphicsObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace quill {

enum class FolderChromeDisplayLinkEasing { easeIn, easeOut };

struct FolderChromeOpacityTarget {
    QPointer<QGraphicsObject> view;
    qreal startOpacity = 1;
    qreal endOpacity = 1;
};

struct FolderChromeDisplayLinkAnimation {
    int animationID = 0;
    int presentationToken = 0;
    std::vector<FolderChromeOpacityTarget> targets;
    double duration = 0;
    FolderChromeDisplayLinkEasing easing = FolderChromeDisplayLinkEasing::easeIn;
    // The media time of the first frame; none until then.
    std::optional<double> startTime;
    std::function<void()> completion;
};

// The eased progress after `elapsed` seconds: t = 1 when the duration is not positive, else elapsed / duration
// within [0, 1]; t cubed when easing in, 1 - (1 - t) cubed when easing out.
double folderChromeEasedProgress(FolderChromeDisplayLinkEasing easing, double elapsed, double duration);

// Sets every target that still exists to its opacity after `elapsed` seconds (within [0, 1]).
void applyFolderChromeProgress(const FolderChromeDisplayLinkAnimation& fade, double elapsed);

// A view fading from what it shows now to `endOpacity`.
FolderChromeOpacityTarget fadeTarget(QGraphicsObject* view, qreal endOpacity);

} // namespace quill
