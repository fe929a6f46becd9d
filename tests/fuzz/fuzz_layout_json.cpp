// The layout JSON: a state file and an older item list holding the input; what decodes is written and read again,
// and a state file's pages go through the store's filter of repeated items.

#include "FuzzTarget.h"

#include "model/LauchpadItemManager.h"
#include "model/LayoutJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quill::LauchpadItemManager;
    const QByteArray bytes = quill::fuzz::input(data, size);
    try {
        const LauchpadItemManager::SavedState state = LauchpadItemManager::decodeState(bytes);
        LauchpadItemManager::decodeState(LauchpadItemManager::encodeState(state));
        LauchpadItemManager::removingDuplicates(state.rootPages);
    } catch (const std::exception&) {
    }
    try {
        const auto items = quill::LayoutJson::decodeItems(quill::LayoutJson::fromDocument(bytes));
        quill::LayoutJson::decodeItems(quill::LayoutJson::encode(items));
    } catch (const std::exception&) {
    }
    return 0;
}
