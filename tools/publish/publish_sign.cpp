// vantrel-publish's keys and signatures: keygen, signing a release's directory
// file and a server list, and renewing a release's signature.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "files/IO_UTILS.h"
#include "files/ed25519.h"
#include "platform/plat_files.h"
#include "publish/publish.h"

// The largest directory file the installer takes (the engine's cap).
static const int64_t kSignedFileMax = 64LL * 1024 * 1024;

// Creates `path` with `text` and `mode`, failing when it exists.
static int write_new_file(const std::string& path, const std::string& text, int mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno ? errno : EIO;
      close(fd);
      unlink(path.c_str());
      return err;
    }
    done += (size_t)n;
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    const int err = errno;
    unlink(path.c_str());
    return err;
  }
  return 0;
}

signing_key publish_keygen(const std::string& out) {
  const std::string pub_path = out + ".pub";
  if (PLAT_path_kind(out) != 0) throw publish_error(out + ": exists already; a key is never overwritten");
  if (PLAT_path_kind(pub_path) != 0) throw publish_error(pub_path + ": exists already; a key is never overwritten");
  signing_key k;
  if (!ed25519_generate(&k.seed, &k.pub)) throw publish_error("OpenSSL could not make a key");
  k.id = ed25519_key_id(k.pub);
  int err = write_new_file(out, ed25519_private_pem(k.seed), 0600);
  if (err) throw publish_error(out + ": cannot write the private key (" + error_str(err) + ")");
  err = write_new_file(pub_path, ed25519_public_text(k.pub), 0644);
  if (err) {
    unlink(out.c_str());
    throw publish_error(pub_path + ": cannot write the public key (" + error_str(err) + ")");
  }
  return k;
}

signing_key read_signing_key(const std::string& path) {
  std::string pem;
  const int err = read_whole_file(path, &pem, 64 * 1024);
  if (err) throw publish_error(path + ": cannot read the private key (" + error_str(err) + ")");
  signing_key k;
  if (!ed25519_read_private_pem(pem, &k.seed) || !ed25519_public_of(k.seed, &k.pub))
    throw publish_error(path + ": not an Ed25519 private key (make one with vantrel-publish keygen)");
  k.id = ed25519_key_id(k.pub);
  return k;
}

int64_t publish_time() {
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (epoch && *epoch) {
    char* end = nullptr;
    const long long t = strtoll(epoch, &end, 10);
    if (*end == 0 && t >= 0) return (int64_t)t;
    throw publish_error("SOURCE_DATE_EPOCH is not a number of seconds: \"" + std::string(epoch) + "\"");
  }
  return (int64_t)time(nullptr);
}

void write_signature(const std::string& signed_path, const std::string& sig_path, const std::string& file_field,
                     const std::string& name, int64_t serial, int expires_days, const signing_key& key) {
  std::string bytes;
  int err = read_whole_file(signed_path, &bytes, kSignedFileMax);
  if (err) throw publish_error(signed_path + ": cannot read the file to sign (" + error_str(err) + ")");
  signature_file s;
  s.key_id = key.id;
  s.file = file_field;
  s.name = name;
  s.serial = serial;
  s.expires = publish_time() + (int64_t)expires_days * 86400;
  if (!ed25519_sign(key.seed, signature_message(s, bytes), &s.signature))
    throw publish_error(signed_path + ": OpenSSL could not sign it");
  const std::string temp = partial_path_for(sig_path);
  PLAT_delete_file(temp);
  err = write_new_file(temp, signature_file_text(s), 0644);
  if (!err) err = PLAT_replace_file(temp, sig_path);
  if (err) {
    PLAT_delete_file(temp);
    throw publish_error(sig_path + ": cannot write the signature (" + error_str(err) + ")");
  }
}

signature_file publish_resign(const std::string& release_folder, const signing_key& key, int expires_days) {
  std::string folder = release_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string zip = folder + "/directory.txt.zip", sig = folder + "/directory.txt.sig";
  if (PLAT_path_kind(zip) != 1) throw publish_error(folder + ": holds no directory.txt.zip; is it a release folder?");
  signature_file old;
  std::string text, problem;
  if (read_whole_file(sig, &text, kSignatureFileMax) == 0) {
    if (!signature_read(text, &old, &problem))
      throw publish_error(sig + ": the present signature is malformed (" + problem + "); remove it to sign anew");
  } else {
    old.name = folder.substr(folder.rfind('/') + 1);
    old.serial = publish_time();
  }
  write_signature(zip, sig, "directory.txt.zip", old.name, old.serial, expires_days, key);
  if (PLAT_path_kind(folder + "/chunks.txt.zip") == 1)
    write_signature(folder + "/chunks.txt.zip", folder + "/chunks.txt.sig", "chunks.txt.zip", old.name, old.serial,
                    expires_days, key);
  signature_file now;
  read_whole_file(sig, &text, kSignatureFileMax);
  signature_read(text, &now, nullptr);
  return now;
}
