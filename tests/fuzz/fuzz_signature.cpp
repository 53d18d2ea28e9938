// Fuzz target: the signature file reader, on the bytes a mirror serves as
// "directory.txt.sig" or "serverlist.txt.sig". An accepted file must be exactly
// what the writer makes of the fields read from it, with fields in their ranges.
#include "fuzz_support.h"
#include "installer/signature_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text((const char*)data, size);
  signature_file s;
  std::string problem;
  if (!signature_read(text, &s, &problem)) {
    FUZZ_CHECK(!problem.empty(), "a refusal without its reason");
    return 0;
  }
  FUZZ_CHECK(size <= (size_t)kSignatureFileMax, "a file above the size limit was taken");
  FUZZ_CHECK(s.key_id.size() == 16, "a key id of " + std::to_string(s.key_id.size()) + " digits");
  FUZZ_CHECK(s.signature.size() == 64, "a signature of " + std::to_string(s.signature.size()) + " bytes");
  FUZZ_CHECK(s.serial >= 0 && s.expires >= 0, "a negative serial or expiry");
  FUZZ_CHECK(signature_file_text(s) == text, "an accepted file is not what the writer makes of its fields");
  return 0;
}
