// Disk space an install needs, per drive, and the shortfall sentence.
#include "installer/space.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "installer/main.h"
#include "installer/sub_wins.h"
#include "installer/utils.h"
#include "platform/plat_sys.h"

install_space_class install_space;

// The drives of dest_dir_path and temp_path. Drives that cannot be told apart
// are taken as one: the sum of the needs then has to fit.
static void find_drives(install_space_class* s) {
  uint64_t dest_id = 0, temp_id = 1;
  const int dest_known = PLAT_volume_of(dest_dir_path, &s->dest_drive, &dest_id) == 0;
  const int temp_known = PLAT_volume_of(temp_path, &s->temp_drive, &temp_id) == 0;
  if (!dest_known) s->dest_drive = dest_dir_path;
  s->same_drive = !dest_known || !temp_known || dest_id == temp_id;
}

install_space_class install_space_needs(int archives_at_once) {
  install_space_class s;
  std::vector<float> archives;
  for (const file_history_struct& h : sim_info.files) {
    const file_version_struct& v = h.versions.back();
    if (v.sig_want == "GONE" || v.on_disk || !os_type_wanted(v.os_type, stg.download_os)) continue;
    s.dest_kb += v.disk_size;
    archives.push_back(v.down_size);
  }
  const size_t k = std::min(archives.size(), (size_t)std::max(archives_at_once, 0));
  std::partial_sort(archives.begin(), archives.begin() + (long)k, archives.end(), std::greater<float>());
  for (size_t i = 0; i < k; i++) s.temp_kb += archives[i];

  find_drives(&s);
  return s;
}

// "2.5 Meg": at least what is missing, to the tenth of a megabyte above it.
static std::string missing_text(float need_kb, float free_kb) {
  const float missing = need_kb - free_kb + 1;  // the free space must exceed the need
  return set_size_str(std::ceil(missing / 100) * 100);
}

std::string install_space_shortfall(float dest_free_kb, float dest_need_kb) {
  // The folders may have been chosen since the examination.
  install_space_class s = install_space;
  find_drives(&s);
  std::vector<std::string> parts;
  const float dest_need = dest_need_kb + (s.same_drive ? s.temp_kb : 0);
  if (!(dest_free_kb > dest_need)) parts.push_back(missing_text(dest_need, dest_free_kb) + " more on " + s.dest_drive);
  unsigned long long temp_free = 0;
  if (!s.same_drive && s.temp_kb > 0 && PLAT_free_space(temp_path, &temp_free) == 0 &&
      !((float)(temp_free * 0.001) > s.temp_kb))
    parts.push_back(missing_text(s.temp_kb, (float)(temp_free * 0.001)) + " more on " + s.temp_drive +
                    " for the downloads in the temporary folder");
  if (parts.empty()) return std::string();
  std::string text = "I need " + parts[0];
  if (parts.size() > 1) text += " and " + parts[1];
  return text + ".";
}
