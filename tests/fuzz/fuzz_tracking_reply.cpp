// Replies from the tracking servers: the tracking-code lookup's answer, the code it gives decoded as the program
// decodes a saved code, and the promotion window's configuration (read and written back).

#include "FuzzTarget.h"

#include "tracking/AppTrackingBase.h"
#include "tracking/ExitAdWindowController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quill::AppTrackingBase;
    const QByteArray bytes = quill::fuzz::input(data, size);
    const QString code = AppTrackingBase::codeFromLookupAnswer(bytes);
    AppTrackingBase::codeInfoForCode(code.isEmpty() ? QString::fromUtf8(bytes) : code);
    try {
        const quill::ExitAdConfigModel model = quill::ExitAdConfigModel::fromJson(bytes);
        quill::ExitAdConfigModel::fromJson(model.toJson());
    } catch (const quill::ExitAdConfigError&) {
    }
    return 0;
}
