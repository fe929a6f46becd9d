#pragma once

// The banner in the delete confirmation: it promotes the maker's cleaning application in the store. A click on it
// or on View opens the store page and cancels the deletion; its close button fades it out and keeps it from
// being shown again.

#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace quill {

class UserDefaults;

// The user-defaults flag that keeps the banner away once it was closed; nothing clears it.
inline const QString deleteConfirmBannerDismissedKey =
    QStringLiteral("com.zentrova.Quillspan.deleteConfirmAd.dismissed.briskapp");
// The product's store page as an info dictionary names it under "DeleteConfirmBannerStoreURL": an https address
// with a host, else none (any other scheme may have nothing on the desktop to open it).
std::optional<QUrl> deleteConfirmBannerStoreURL(const QVariantMap& infoDictionary);
// The main bundle's store page.
const std::optional<QUrl>& deleteConfirmBannerStoreURL();

class DeleteConfirmAppStoreBannerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double fadeDuration = 0.16;

    const QUrl appStoreURL;
    const std::function<void()> onOpen;
    const std::function<void()> onDismiss;

    // Opens the store page, then runs onOpen (the View button).
    void openAppStoreAction();
    // Runs onDismiss at once and fades the banner out, then hides it (the close button).
    void dismissBanner();

    QPushButton* viewButton() const { return m_viewButton; }
    QPushButton* closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend DeleteConfirmAppStoreBannerView* makeDeleteConfirmBanner(UserDefaults&, std::function<void()>,
                                                                    std::function<void()>);
    DeleteConfirmAppStoreBannerView(QUrl url, std::function<void()> open, std::function<void()> dismiss);

    QImage m_logo;
    QPushButton* m_viewButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    bool m_dismissed = false;
};

// A new banner, or null when `defaults` hold the dismissal flag or the main bundle names no store page.
DeleteConfirmAppStoreBannerView* makeDeleteConfirmBanner(UserDefaults& defaults, std::function<void()> onOpen,
                                                         std::function<void()> onDismiss);
// The banner's onDismiss: sets the dismissal flag in `defaults`.
void markDeleteConfirmBannerDismissed(UserDefaults& defaults);

} // namespace quill
