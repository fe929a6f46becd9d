#pragma once

// The first thing a new user sees: a fixed 800 x 600 window that walks through three steps (welcome, features,
// all set) with page dots and one button, then records that onboarding is complete and hands over to the
// launcher about 0.8 s after the last press. The window's own close button ends it without recording anything,
// so the next start opens it again.
//
// Every delay goes through the main dispatch queue (virtual time in tests); the tweens themselves are property
// animations. Delayed entrance animations are never cancelled: advancing quickly still brings the views they
// hold to full opacity and their place.

#include "app/OnboardingWindow.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quill {

class ConfigurationManager;

class OnboardingWindowController final : public QObject, public OnboardingWindow {
    Q_OBJECT

public:
    // Builds the window and step 0; the window is not shown. `showLauncher` shows the launcher window.
    OnboardingWindowController(ConfigurationManager& configManager, std::function<void()> showLauncher);
    ~OnboardingWindowController() override;

    void makeKeyAndOrderFront() override;
    void close() override;
    bool isOpen() const override;

    // The button's action, also reached by Return and Enter: the next step, or finishing on the last.
    void continueButtonClicked();

    int currentStep() const { return m_currentStep; }
    static constexpr int totalSteps = 3;
    QWidget* window() const;
    QPushButton* continueButton() const { return m_continueButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }
    // The colours the dots are heading for (the last recolouring's end values).
    QList<QColor> pageDotColors() const;
    // The colour of a dot that is not the current step's: white at alpha 0.4 in the dark appearance; in the light
    // one, where white would vanish into the window, the text colour at alpha 0.25.
    static QColor inactivePageDotColor(const QPalette& palette);

private:
    class Window;

    void setupLayout();
    void setupPageControl();
    void updatePageControl();
    void showCurrentStep();
    void showWelcomeStep();
    void showFeaturesStep();
    void showCompletionStep();
    void animateStepIn();
    void finishOnboarding();
    // Places the content, the dots and the button row in the window as it is now.
    void layoutViews();
    QWidget* makeFeatureRow(const QString& glyph, const QString& title, const QString& description);
    QWidget* makeSuccessBadge();
    QLabel* makeLabel(int pixelSize, int weight, bool secondary);

    ConfigurationManager& m_configManager;
    std::function<void()> m_showLauncher;
    int m_currentStep = 0;

    std::unique_ptr<Window> m_window;
    QWidget* m_contentStackView = nullptr;
    QVBoxLayout* m_contentStack = nullptr;
    QLabel* m_iconImageView = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QWidget* m_featureStackView = nullptr;
    QWidget* m_buttonStackView = nullptr;
    QPushButton* m_continueButton = nullptr;
    QWidget* m_pageControl = nullptr;
    QToolButton* m_closeButton = nullptr;
    // The content of the shown step, in stack order.
    QList<QPointer<QWidget>> m_arrangedSubviews;
};

} // namespace quill
