/*
 * Decides how "Check for Updates" is answered. The constructor reads a feed address once from the
 * info dictionary through feedURL. checkForUpdates opens that address through the injected opener,
 * and when there is no address or opening fails, it shows an informational alert instead.
 */
#include "settings/UpdaterController.h"

#include "model/LocalizedStrings.h"
#include "settings/SettingsPane.h"

namespace quill {

UpdaterController::UpdaterController(std::shared_ptr<AlertPresenter> alerts, std::function<bool(const QUrl&)> openUrl,
                                     QVariantMap infoDictionary)
    : m_alerts(std::move(alerts)), m_openUrl(std::move(openUrl)), m_feed(feedURL(infoDictionary))
{
}

QUrl UpdaterController::feedURL(const QVariantMap& infoDictionary)
{
    const QVariant value = infoDictionary.value(QString::fromLatin1(feedURLKey));
    // Any value that is not a string, including a missing key, counts as no feed.
    if (value.typeId() != QMetaType::QString)
        return {};
    const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    // For example, an ftp address or one without a host gives an empty URL.
    return url.isValid() && web && !url.host().isEmpty() ? url : QUrl();
}

void UpdaterController::checkForUpdates(QWidget* window)
{
    // Falls through to the alert when there is no feed, no opener, or the opener returns false.
    if (!m_feed.isEmpty() && m_openUrl && m_openUrl(m_feed))
        return;
    const QString text = m_feed.isEmpty()
                             ? LocalizedStrings::updatesFromPackageManager()
                             : LocalizedStrings::format(LocalizedStrings::updatesPublishedAt(),
                                                        {m_feed.toDisplayString()});
    showOkAlert(*m_alerts, window, Alert::Style::informational, LocalizedStrings::checkForUpdates(), text);
}

} // namespace quill
