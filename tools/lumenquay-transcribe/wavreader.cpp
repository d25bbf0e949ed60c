/*
 * Reads the whole WAV file into memory, checks the RIFF/WAVE header, then walks the chunks in
 * order. The "fmt " chunk must declare uncompressed 16-bit mono PCM at 16000 Hz, and the first
 * "data" chunk after it becomes the float samples. Any other outcome stores a reason in error and
 * returns false.
 */
#include "wavreader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
} // namespace

bool readWav16kMono(const std::string &path, std::vector<float> &samples, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    size_t p = 12;
    while (p + 8 <= b.size()) {
        const uint32_t size = le32(&b[p + 4]);
        const size_t body = p + 8;
        // The check is written as a subtraction so a huge declared size cannot overflow. The loop
        // condition already keeps body within the buffer.
        if (size > b.size() - body) {
            error = "WAV chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(&b[p], "fmt ", 4) == 0 && size >= 16) {
            const uint16_t format = le16(&b[body]), channels = le16(&b[body + 2]), bits = le16(&b[body + 14]);
            const uint32_t rate = le32(&b[body + 4]);
            if (format != 1 || channels != 1 || bits != 16 || rate != 16000) {
                error = "need 16 kHz mono 16-bit PCM";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(&b[p], "data", 4) == 0) {
            if (!haveFormat) {
                error = "WAV data before its format";
                return false;
            }
            // An odd trailing byte is ignored. Each signed sample is divided by 32768, so -32768
            // maps to -1.0 and 32767 to just under 1.0.
            samples.resize(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(int16_t(le16(&b[body + 2 * i]))) / 32768.0f;
            return true;
        }
        // Chunk bodies are padded to an even length, so an odd size skips one extra byte.
        p = body + size + (size & 1);
    }
    error = "no audio data in the WAV file";
    return false;
}
