#pragma once

// A small window that shows a page promoting another application when the launcher quits. Its secure web links
// (the store's product pages among them) open in the default browser; the page itself always stays, and a link of
// any other kind does nothing. Shown as a sheet (window-modal over its parent), closing it ends the sheet. Nothing
// shows it yet: the window, its configuration record and the shared holder are ready for whoever decides when.

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

class QTextBrowser;

namespace quill {

class ExitAdConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window's configuration, as JSON with keys equal to the field names.
struct ExitAdConfigModel {
    QString targetBundleID;
    QString eventLink;
    std::optional<int> width;
    std::optional<int> height;

    // Throws ExitAdConfigError when a required key is missing or not text, or a size is present but not a whole
    // number (null counts as absent).
    static ExitAdConfigModel fromJson(const QByteArray& json);
    // The sizes are written only when present.
    QByteArray toJson() const;
    bool operator==(const ExitAdConfigModel&) const = default;
};

enum class NavigationPolicy { allow, openExternallyAndCancel, cancel };

// No address, or a place on the page itself ("#part"): allow (the view stays on the page). An https address with
// a host: open it in the browser, cancel here. Anything else (plain http, local files, scripts, data, other
// schemes, addresses relative to the page): cancel, as the view fetches nothing and must never show local files.
NavigationPolicy decideNavigation(const QUrl& url);

class ExitAdWindowController final : public QDialog {
    Q_OBJECT

public:
    // Sized from the model's width and height (480 x 360 where one is absent or not positive).
    explicit ExitAdWindowController(ExitAdConfigModel model, QWidget* parent = nullptr);

    const ExitAdConfigModel& model() const { return m_model; }
    QTextBrowser* webView() const { return m_webView; }
    // Shows the page's text (plain rich text: no scripts, nothing fetched from the network).
    void setPage(const QString& html);

private:
    void decidePolicyForNavigation(const QUrl& url);

    ExitAdConfigModel m_model;
    QTextBrowser* m_webView = nullptr;
};

// The one holder of the promotion window; nil until someone shows it.
class ExitAdConfigManager {
public:
    static ExitAdConfigManager& standard();
    std::unique_ptr<ExitAdWindowController> exitAdWindowController;
};

} // namespace quill
