// The command-line options that end the program before any application object exists.

#include "TestMain.h"

#include "app/CommandLine.h"
#include "app/QuillspanMain.h"
#include "app/UsageTracking.h"
#include "platform/UserDefaults.h"
#include "tracking/AppTracking.h"

using namespace quill;

namespace {

// Test double for UsageTracking that logs the mark, code and save calls in `calls`, in call order,
// so each row can list the exact sequence it expects. The other overrides do nothing or return a
// fixed value.
class RecordingTracking final : public UsageTracking {
public:
    QStringList calls;
    void updateTrackingCode(const std::optional<QString>& code) override
    {
        calls << QStringLiteral("code ") + code.value_or(QStringLiteral("<none>"));
    }
    void markInstallAnalyticsPendingIfNeeded() override { calls << QStringLiteral("mark"); }
    // Why the install could not be written, or none.
    std::optional<QString> unsaved;
    // Returns whatever reason the test set, so a row can make the save fail. nullopt means the
    // install was written.
    std::optional<QString> saveInstall() override
    {
        calls << QStringLiteral("save");
        return unsaved;
    }
    // A fixed address under the reserved .invalid domain, which no real host answers.
    QUrl generateInstallFeedbackURL() override { return QUrl(QStringLiteral("https://example.invalid/feedback")); }
    QUrl generateHelpURL() override { return {}; }
    void sendStartPageEvent() override {}
    void sendInstallAnalyticsIfNeeded() override {}
    void analyticsLaunchEventWithLabel(const QString&) override {}
    void flushAnalyticsEventsIfNeeded() override {}
};

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the arguments after the program path, the expected exit status, the tracking
    // calls in order, whether any address reached the opener, and an optional save failure.
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status"); // -1: the application starts
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("unsaved"); // why the install could not be written; empty: it was
        const QString saved;
        const QString unsaved = QStringLiteral("Could not write \"x\": its lock file is held by another process");
        QTest::newRow("nothing") << QStringList{} << -1 << QStringList{} << false << saved;
        QTest::newRow("login start") << QStringList{"--login-start"} << -1 << QStringList{} << false << saved;
        // A successful install runs code, mark and save in that order and exits 0. The next row
        // makes the same calls but exits 1, because save returned a reason.
        QTest::newRow("install with code") << QStringList{"-install", "ab12"} << 0
                                           << QStringList{"code ab12", "mark", "save"} << false << saved;
        QTest::newRow("install not saved") << QStringList{"-install", "ab12"} << 1
                                           << QStringList{"code ab12", "mark", "save"} << false << unsaved;
        // A code the program does not keep records nothing.
        QTest::newRow("install empty code") << QStringList{"-install", ""} << 1 << QStringList{} << false << saved;
        // Like the empty-code row, this exits 1 with no tracking call at all, so the code is
        // checked before anything is recorded.
        QTest::newRow("install code too long") << QStringList{"-install", QString(4096, QLatin1Char('a'))} << 1
                                               << QStringList{} << false << saved;
        // -x is passed over. -install with nothing after it still installs, with no code.
        QTest::newRow("install last") << QStringList{"-x", "-install"} << 0
                                      << QStringList{"code <none>", "mark", "save"} << false << saved;
        // The option after -install is not taken as its code, and -feedback is not acted on once
        // -install is present.
        QTest::newRow("install then feedback") << QStringList{"-install", "-feedback"} << 0
                                               << QStringList{"code <none>", "mark", "save"} << false << saved;
        // With -feedback first, -install still acts and nothing is opened, so install wins
        // whatever the order.
        QTest::newRow("feedback then install") << QStringList{"-feedback", "-install", "c"} << 0
                                               << QStringList{"code c", "mark", "save"} << false << saved;
        // Feedback alone hands one address to the opener and records nothing in tracking.
        QTest::newRow("feedback") << QStringList{"-feedback"} << 0 << QStringList{} << true << saved;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, calls);
        QFETCH(bool, opened);
        QFETCH(QString, unsaved);
        // The program's own path is never an option.
        RecordingTracking tracking;
        if (!unsaved.isEmpty())
            tracking.unsaved = unsaved;
        QList<QUrl> openedUrls;
        // The leading path ends in "-install", so a row passes only if dispatch skips the first
        // entry. If that entry were read, the "nothing" and "login start" rows would install.
        const auto result = dispatchCommandLineOptions(QStringList{"/usr/bin/-install"} + arguments, tracking,
                                                       [&](const QUrl& url) {
                                                           // The opener only records the address and reports
                                                           // success, so nothing is really opened.
                                                           openedUrls << url;
                                                           return true;
                                                       });
        // value_or(-1) maps "no exit status, the application starts" onto the table's -1.
        QCOMPARE(result.value_or(-1), status);
        QCOMPARE(tracking.calls, calls);
        QCOMPARE(!openedUrls.isEmpty(), opened);
    }

    // Through the program's own tracking, which makes a windowless application for each call and removes it.
    void theProgramEndsWithoutAnApplicationObject_data()
    {
        QTest::addColumn<QByteArrayList>("options");
        QTest::newRow("feedback") << QByteArrayList{"-feedback"};
        QTest::newRow("install") << QByteArrayList{"-install", "a&b+c"};
    }
    // Builds a null-terminated argv from the program name and the row's options, as a C main
    // receives it. The QByteArrays own the characters, so they must outlive the call.
    void theProgramEndsWithoutAnApplicationObject()
    {
        QFETCH(QByteArrayList, options);
        QByteArray program("quillspan");
        std::vector<char*> argv{program.data()};
        for (QByteArray& option : options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        // The trailing null entry is not counted in argc. The call must return 0 and leave no
        // QCoreApplication instance behind.
        QCOMPARE(quillspanMain(int(argv.size()) - 1, argv.data()), 0);
        QVERIFY(!QCoreApplication::instance());
        // Only the install row has a second option, its code. The code is checked to be stored
        // with its & and + unchanged.
        if (options.size() > 1) {
            QCOMPARE(AppTracking::sharedInstance().code(), QString("a&b+c"));
            // A first installation: the install events go out at the next launch.
            QVERIFY(UserDefaults::standard().boolForKey("quillspan.installAnalyticsPending"));
        }
    }

    void loginStart()
    {
        // The flag counts only after a program name, so a lone "--login-start" or a lone program
        // name gives false.
        QVERIFY(isLoginStart({"quillspan", "--login-start"}));
        QVERIFY(!isLoginStart({"--login-start"}));
        QVERIFY(!isLoginStart({"quillspan"}));
    }

    void onlyWebAddressesAreOpened()
    {
        // A local file, a script address and an empty URL are all refused. Only the refusal is
        // checked.
        QVERIFY(!openWebAddressDetached(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!openWebAddressDetached(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(!openWebAddressDetached(QUrl()));
    }
};

// No application object: the options are handled before there is one.
int main(int argc, char** argv)
{
    // Made before the test object and kept alive for the whole run, so every test sees the
    // isolated environment. No application object is created here.
    quill::test::IsolatedEnvironment environment;
    CommandLineTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_CommandLine.moc"
