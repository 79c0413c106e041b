// Any bytes given to the XML reader, as bytes or as UTF-16 with a mark, end
// in a tree (complete or not) or none, never a crash, a hang or a huge
// allocation; the tree replays and navigates.
#include "FuzzQuiet.h"
#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Parses the input into a node tree, then replays the tags and walks the nodes, reading their
// strings to expose bad pointers. Input marked as UTF-16 is first converted in memory, and the
// parser sees only the result. Reader, strings and nodes are global, so each run that parses
// releases them after the last use of the tree.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    XmlEncoding encoding = XmlEncoding::Bytes;
    std::size_t skip = 0;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        encoding = XmlEncoding::Utf16LittleEndian;
    else if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        encoding = XmlEncoding::Utf16BigEndian;
    char* converted = nullptr;
    std::size_t convertedSize = 0;
    std::FILE* input = nullptr;
    if (encoding != XmlEncoding::Bytes) {
        skip = 2;
        // An input of just the mark gives no wide stream, so nothing is converted and the parse
        // below is skipped.
        std::FILE* wide = size > 2 ? fmemopen(const_cast<std::uint8_t*>(data + skip), size - skip, "rb") : nullptr;
        std::FILE* ansi = open_memstream(&converted, &convertedSize);
        if (wide && ansi)
            XmlReader::CopyLinesAsAnsi(wide, encoding, ansi);
        if (wide)
            std::fclose(wide);
        // The buffer and size of open_memstream can be relied on only after a flush or close, so
        // this must come before convertedSize is tested.
        if (ansi)
            std::fclose(ansi);
        if (convertedSize)
            input = fmemopen(converted, convertedSize, "rb");
    } else {
        input = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    }
    if (input) {
        XmlReader::Reset(input, XmlEncoding::Bytes, encoding == XmlEncoding::Bytes);
        XmlNode* root = XmlReader::ParseDocument();
        std::fclose(input);
        // The stream is closed, so the reader must not keep pointing at it during the replay.
        gXmlReader.input = nullptr;
        unsigned sum = 0;
        if (root) {
            while (XmlReader::NextTag())
                sum += static_cast<unsigned>(std::strlen(gXmlReader.attributeText));
            for (XmlNode* n = root; n; n = XmlNode::NextElement(n)) {
                sum += static_cast<unsigned>(std::strlen(XmlNode::Text(n)));
                if (XmlNode::FindAttribute(n, n->name))
                    ++sum;
            }
            if (XmlNode::FindDescendant(root, FindXmlString("note")))
                ++sum;
        }
        (void)sum;
    }
    // The input stream read straight from this buffer, so it is freed only after that stream is
    // closed.
    std::free(converted);
    FreeXmlStrings();
    gNodePool.ReleaseAll(1);
    return 0;
}
