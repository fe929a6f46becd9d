#pragma once

// "Check for Updates". A build that names an update feed in its Info.plist ("QuillspanUpdateFeedURL", an http or
// https address) sends the user to that address; any other build gets its updates from the system's package
// manager, and says so. One controller serves the settings window and the launcher's menu.

#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QWidget;

namespace quill {

class AlertPresenter;

class UpdaterController {
public:
    static constexpr const char* feedURLKey = "QuillspanUpdateFeedURL";

    UpdaterController(std::shared_ptr<AlertPresenter> alerts, std::function<bool(const QUrl&)> openUrl,
                      QVariantMap infoDictionary);

    // The feed address of an info dictionary; empty when there is none or it is not an http or https address.
    static QUrl feedURL(const QVariantMap& infoDictionary);

    // Its alert, when there is one, is modal for `window` (none when null).
    void checkForUpdates(QWidget* window);

private:
    std::shared_ptr<AlertPresenter> m_alerts;
    std::function<bool(const QUrl&)> m_openUrl;
    QUrl m_feed;
};

} // namespace quill
