#include "app/CommandLine.h"

#include "app/UsageTracking.h"
#include "platform/Log.h"
#include "tracking/DiskImages.h"

#include <QProcess>

namespace quill {

std::optional<int> dispatchCommandLineOptions(const QStringList& arguments, UsageTracking& tracking,
                                              const std::function<bool(const QUrl&)>& openUrl)
{
    const QStringList options = arguments.mid(1);
    const qsizetype install = options.indexOf(QStringLiteral("-install"));
    if (install >= 0) {
        std::optional<QString> code;
        if (install + 1 < options.size() && !options.at(install + 1).startsWith(QLatin1Char('-')))
            code = options.at(install + 1);
        if (code && !DiskImages::isUsableCode(*code)) {
            errorLine(QStringLiteral("the installation could not be recorded: ") +
                      (code->isEmpty() ? QStringLiteral("the tracking code is empty")
                                       : QStringLiteral("the tracking code takes %1 bytes, more than the %2 kept")
                                             .arg(code->toUtf8().size())
                                             .arg(DiskImages::maximumCodeBytes)));
            return 1;
        }
        // The installer writes only its own keys (as every start but the running launcher does): a damaged settings
        // file is left for the launcher to set aside and replace by all it holds.
        tracking.updateTrackingCode(code);
        tracking.markInstallAnalyticsPendingIfNeeded();
        // An installer goes by the status: 0 only once what it asked to record is in the settings file.
        if (const auto unsaved = tracking.saveInstall()) {
            errorLine(QStringLiteral("the installation could not be recorded: ") + *unsaved);
            return 1;
        }
        return 0;
    }
    if (options.contains(QStringLiteral("-feedback"))) {
        const QUrl url = tracking.generateInstallFeedbackURL();
        if (!url.isEmpty())
            openUrl(url);
        return 0;
    }
    return std::nullopt;
}

bool isLoginStart(const QStringList& arguments) { return arguments.mid(1).contains(kLoginStartArgument); }

bool openWebAddressDetached(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace quill
