#pragma once

// What the launcher's view controller needs of the window controller that owns the launcher window: its closing
// flag, its animated close, and holding off the hide when another application comes to the front. Whoever starts the close sets the flag first and starts nothing while it is set;
// the close's completion clears it again (as does showing the window).

namespace quill {

class MainWindowControllerInterface {
public:
    virtual ~MainWindowControllerInterface() = default;

    virtual bool isClosingWithAnimation() const = 0;
    virtual void setClosingWithAnimation(bool closing) = 0;
    // Animates the window away, closes it, hands the focus back and clears the closing flag.
    virtual void animateWindowOutAndClose() = 0;
    // While raised, another application coming to the front does not hide the launcher; a release takes effect
    // 0.5 s later and never lowers the count below 0.
    virtual void raiseDeactivationSuppression() = 0;
    virtual void releaseDeactivationSuppression() = 0;

    // Starts the animated close unless one is under way; false when one was.
    bool closeWithAnimation()
    {
        if (isClosingWithAnimation())
            return false;
        setClosingWithAnimation(true);
        animateWindowOutAndClose();
        return true;
    }
};

} // namespace quill
