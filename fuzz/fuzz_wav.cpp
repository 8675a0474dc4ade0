// WAV source sounds as the content tool reads them: accepted with a consistent buffer,
// or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::WavResult r = varnel::parseWav({data, size});
    if (!r.pcm && r.error.empty()) std::abort();
    if (r.pcm && r.pcm->data.size() > size) std::abort();  // never more sound than file
    return 0;
}
