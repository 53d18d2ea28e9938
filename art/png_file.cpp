// A minimal PNG encoder: one IHDR, one zlib-compressed IDAT, IEND. The artwork
// generator writes the desktop icons with it, the tests their screenshots.
#include "png_file.h"

#include <zlib.h>

#include <cstdio>

static void put32(std::string& s, unsigned v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += (char)(v >> shift);
}

static void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, (unsigned)data.size());
  const std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, (unsigned)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}

bool png_write_rgba(const std::string& path, int w, int h, const unsigned char* pixels) {
  if (w <= 0 || h <= 0) return false;
  std::string raw;
  raw.reserve((size_t)(w * 4 + 1) * h);
  for (int y = h - 1; y >= 0; y--) {
    raw += '\0';  // filter: none
    raw.append((const char*)&pixels[(size_t)y * w * 4], (size_t)w * 4);
  }
  uLongf packed_size = compressBound((uLong)raw.size());
  std::string packed(packed_size, '\0');
  if (compress2((Bytef*)&packed[0], &packed_size, (const Bytef*)raw.data(), (uLong)raw.size(), 6) != Z_OK)
    return false;
  packed.resize(packed_size);
  std::string ihdr;
  put32(ihdr, (unsigned)w);
  put32(ihdr, (unsigned)h);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}
