// Under libFuzzer the readers' warnings about damaged input (millions of them) are dropped: they would only slow
// the run and bury the sanitizers' reports. A fatal message still ends the run.

#include <QtGlobal>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
