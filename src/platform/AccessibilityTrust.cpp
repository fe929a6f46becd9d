/*
 * Answers from a test-settable function held under one mutex, which stays locked while the
 * function runs. With none set the answer is yes, and the prompt flag is ignored.
 */
#include "platform/AccessibilityTrust.h"

#include <mutex>

namespace quill::AccessibilityTrust {

namespace {

std::mutex mutex;
std::function<bool()>& source()
{
    static std::function<bool()> instance;
    return instance;
}

} // namespace

bool isProcessTrusted(bool)
{
    std::lock_guard lock(mutex);
    return source() ? source()() : true;
}

void setTrustSourceForTesting(std::function<bool()> replacement)
{
    std::lock_guard lock(mutex);
    source() = std::move(replacement);
}

} // namespace quill::AccessibilityTrust
