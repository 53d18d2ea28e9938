// Writes 8-bit RGBA images as PNG files (with zlib). Shared by the artwork
// generator (the desktop icons) and the tests (screenshots).
#pragma once
#include <string>

// `pixels` holds w x h RGBA pixels, straight alpha, bottom row first (as GL reads
// them and the artwork canvas stores them); the file shows them the right way up.
// Returns false when the file cannot be written.
bool png_write_rgba(const std::string& path, int w, int h, const unsigned char* pixels);
