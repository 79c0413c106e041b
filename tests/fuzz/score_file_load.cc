// Any bytes given to the score file loader and verifier end in a document
// or an error number, never a crash, a hang or a huge allocation.
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreVerify.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LoadedScore loaded;
    int error = 0;
    if (LoadScoreFront(data, size, &loaded, &error))
    {
        VerifyScoreFront(data, size, loaded.document->staffCount, loaded.document->measureCount);
        DestroyDocument(loaded.document);
        FreeDocumentPool(loaded.document);
    }
    return 0;
}
