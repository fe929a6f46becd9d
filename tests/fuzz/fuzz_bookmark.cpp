// A stored file bookmark holding the input, resolved as a saved one is; what resolves is bookmarked again.

#include "FuzzTarget.h"

#include "platform/Bookmark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto resolved = quill::Bookmark::resolve(quill::fuzz::input(data, size))) {
        if (const auto again = quill::Bookmark::create(resolved->path))
            quill::Bookmark::resolve(*again);
    }
    return 0;
}
