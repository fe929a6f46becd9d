/*
 * Parses and writes the promotion window's JSON configuration and sorts clicked links into allow,
 * open in the browser, or cancel. It also builds the dialog around a text browser whose link
 * clicks all pass through that decision. Malformed configuration surfaces as ExitAdConfigError
 * from fromJson. The window never follows a link on its own.
 */
#include "tracking/ExitAdWindowController.h"

#include "platform/ui/Workspace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

namespace quill {

namespace {

QString requiredText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key gives an undefined value, which fails the same isString test as a number or
    // null does.
    if (!value.isString())
        throw ExitAdConfigError(std::string("The key \"") + key + "\" is missing or not text.");
    return value.toString();
}

std::optional<int> optionalInteger(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // NaN as the default makes a non-numeric value fail the finiteness test; whole numbers within
    // a billion fit an int, so 360.0 gives 360, while 360.5, "360" or 1e12 throw.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || !std::isfinite(number) || number != std::trunc(number) || std::abs(number) > 1e9)
        throw ExitAdConfigError(std::string("The key \"") + key + "\" is not a whole number.");
    return int(number);
}

} // namespace

ExitAdConfigModel ExitAdConfigModel::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error leaves the document null, so it is reported by the same not-an-object error.
    if (!document.isObject())
        throw ExitAdConfigError("The configuration is not a JSON object.");
    const QJsonObject object = document.object();
    return {requiredText(object, "targetBundleID"), requiredText(object, "eventLink"),
            optionalInteger(object, "width"), optionalInteger(object, "height")};
}

QByteArray ExitAdConfigModel::toJson() const
{
    QJsonObject object{{QStringLiteral("targetBundleID"), targetBundleID}, {QStringLiteral("eventLink"), eventLink}};
    if (width)
        object.insert(QStringLiteral("width"), *width);
    if (height)
        object.insert(QStringLiteral("height"), *height);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

NavigationPolicy decideNavigation(const QUrl& url)
{
    // An address that is only a fragment, such as "#part", becomes empty once its fragment is
    // removed, so it is allowed.
    if (url.isEmpty() || url.adjusted(QUrl::RemoveFragment).isEmpty())
        return NavigationPolicy::allow;
    // The scheme and the host compare in QUrl's normalised, lower-case form.
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return NavigationPolicy::openExternallyAndCancel;
    return NavigationPolicy::cancel;
}

ExitAdWindowController::ExitAdWindowController(ExitAdConfigModel model, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)), m_webView(new QTextBrowser(this))
{
    // With both turned off, the browser never follows a link itself; anchorClicked hands every
    // click to decidePolicyForNavigation.
    m_webView->setOpenLinks(false);
    m_webView->setOpenExternalLinks(false);
    connect(m_webView, &QTextBrowser::anchorClicked, this, &ExitAdWindowController::decidePolicyForNavigation);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    // An absent, zero or negative side falls back, so width 600 with no height gives 600 x 360.
    const auto side = [](std::optional<int> value, int fallback) { return value && *value > 0 ? *value : fallback; };
    resize(side(m_model.width, 480), side(m_model.height, 360));
}

void ExitAdWindowController::setPage(const QString& html)
{
    m_webView->setHtml(html);
}

void ExitAdWindowController::decidePolicyForNavigation(const QUrl& url)
{
    switch (decideNavigation(url)) {
    case NavigationPolicy::allow:
        // The browser no longer navigates by itself, so in-page anchors are scrolled to here.
        if (url.hasFragment())
            m_webView->scrollToAnchor(url.fragment());
        return;
    case NavigationPolicy::openExternallyAndCancel:
        Workspace::shared().openUrl(url);
        return;
    case NavigationPolicy::cancel:
        return;
    }
}

ExitAdConfigManager& ExitAdConfigManager::standard()
{
    // Never destroyed: a window it holds must not outlive the application object at exit.
    static auto* manager = new ExitAdConfigManager;
    return *manager;
}

} // namespace quill
