// Any bytes streamed into the rich-text control as RTF are read, written
// back and read again: never a crash, a hang or a huge allocation.
#include "richedit_doc.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace win::detail::rich;
    const Doc doc = ReadRtf(data, size);
    const std::string again = WriteRtf(doc);
    ReadRtf(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
    return 0;
}
