// libFuzzer target: any byte string given as a model file must be refused
// cleanly or load into a model whose work areas can be set up.
#include "engine.h"
#include "model.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string error;
    auto model = lq::speech::loadModelFromBuffer(data, size, error);
    if (!model)
        return 0;
    lq::speech::Engine engine(*model);
    (void)engine;
    return 0;
}
