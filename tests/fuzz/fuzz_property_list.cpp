// Property lists, XML and binary, and their round trip back to both forms.

#include "FuzzTarget.h"

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto value = quill::PropertyList::parse(quill::fuzz::input(data, size))) {
        quill::PropertyList::parse(quill::PropertyList::toXml(*value));
        quill::PropertyList::parse(quill::PropertyList::toBinary(*value));
    }
    return 0;
}
