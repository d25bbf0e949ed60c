#pragma once

#include <string>
#include <vector>

// Reads a 16 kHz mono 16-bit PCM WAV file as floats (sample / 32768).
bool readWav16kMono(const std::string &path, std::vector<float> &samples, std::string &error);
