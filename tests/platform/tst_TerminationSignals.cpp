#include "TestMain.h"

#include "platform/TerminationSignals.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    // Each quitting signal ends the program through its event loop; a hangup that the program was started with
    // ignored (nohup) stays ignored, so closing the terminal leaves it running.
    void quittingSignalsAreHandled_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("startedIgnored");
        QTest::newRow("TERM") << int(SIGTERM) << false;
        QTest::newRow("INT") << int(SIGINT) << false;
        QTest::newRow("HUP") << int(SIGHUP) << false;
        QTest::newRow("HUP under nohup") << int(SIGHUP) << true;
    }
    void quittingSignalsAreHandled()
    {
        QFETCH(int, signal);
        QFETCH(bool, startedIgnored);
        // In a child, so that this program's own dispositions stay as they are.
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(signal, startedIgnored ? SIG_IGN : SIG_DFL);
            quill::quitOnTerminationSignals();
            struct sigaction now {};
            ::sigaction(signal, nullptr, &now);
            ::_exit(now.sa_handler == SIG_IGN ? 1 : now.sa_handler == SIG_DFL ? 2 : 0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), startedIgnored ? 1 : 0);
    }
};

QUILLSPAN_TEST_MAIN(TestTerminationSignals)
#include "tst_TerminationSignals.moc"
