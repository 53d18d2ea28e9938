// The tests' screenshots, through the PNG encoder the artwork generator uses.
#include "support/png_writer.h"

#include "png_file.h"

bool write_png(const std::string& path, int w, int h, const std::vector<unsigned char>& pixels) {
  if (w <= 0 || h <= 0 || pixels.size() < (size_t)w * h * 4) return false;
  return png_write_rgba(path, w, h, pixels.data());
}
