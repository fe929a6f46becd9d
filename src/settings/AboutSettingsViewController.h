#pragma once

// The About pane: the application's icon and name, its version and build in a rounded box, "Visit Website" and
// "Acknowledgements", and the legal notice, all in one centred column that fades in when the pane is made while
// the icon grows from 0.8 to full size with a slight overshoot.

#include "settings/SettingsPane.h"
#include "settings/SettingsServices.h"

namespace quill {

class AboutSettingsViewController : public SettingsPane {
    Q_OBJECT

public:
    explicit AboutSettingsViewController(SettingsServices services, QWidget* parent = nullptr);

    // "CFBundleShortVersionString" and "CFBundleVersion" when they are texts, else "1.0.0" and "1".
    static QString versionOf(const QVariantMap& infoDictionary);
    static QString buildOf(const QVariantMap& infoDictionary);
    // The acknowledgements alert's text (English only).
    static QString acknowledgementsText();

    // How many times the entrance animation started (once, when the pane was made).
    int entranceAnimationCount() const { return m_entranceAnimationCount; }

    void visitWebsite();
    void showAcknowledgements();

    // The version box's look for the current appearance: the form boxes' fill, the version line in the label
    // colour and the build line in the secondary one.
    void applyVersionBoxAppearance();

    FormContainer* versionContainer() const { return m_versionContainer; }

protected:
    // The pane's only box is the version box.
    void applyFormAppearance() override { applyVersionBoxAppearance(); }

private:
    void startEntranceAnimation(QWidget* column, QWidget* icon);

    SettingsServices m_services;
    FormContainer* m_versionContainer = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_buildLabel = nullptr;
    int m_entranceAnimationCount = 0;
};

} // namespace quill
