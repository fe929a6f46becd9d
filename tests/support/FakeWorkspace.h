#pragma once

// A workspace for tests: installed as the shared one while it exists. Lookups and icons come from the hooks
// (absent hooks find nothing); what would be opened or revealed is recorded instead. The hooks are called on
// any thread, so set them before the code under test runs.

#include "platform/ui/Workspace.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace quill::test {

class FakeWorkspace final : public Workspace {
public:
    FakeWorkspace() { Workspace::setShared(this); }
    ~FakeWorkspace() override { Workspace::setShared(nullptr); }
    FakeWorkspace(const FakeWorkspace&) = delete;
    FakeWorkspace& operator=(const FakeWorkspace&) = delete;

    std::function<QString(const QString& bundleIdentifier)> locate;
    std::function<QImage(const QString& path, int pixels)> icon;
    QStringList openedApplications;
    QList<QUrl> openedUrls;
    QStringList revealedPaths;

    QString urlForApplication(const QString& bundleIdentifier) override
    {
        return locate ? locate(bundleIdentifier) : QString();
    }
    QImage iconForFile(const QString& path, int pixels) override { return icon ? icon(path, pixels) : QImage(); }
    QImage genericApplicationIcon() override { return QImage(); }
    std::optional<QString> openApplication(const QString& bundlePath, const QStringList&) override
    {
        openedApplications.append(bundlePath);
        return std::nullopt;
    }
    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return true;
    }
    void revealInFileManager(const QStringList& paths) override { revealedPaths += paths; }
};

} // namespace quill::test
