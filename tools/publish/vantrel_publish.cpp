// vantrel-publish: the program. Parses the command line of the subcommands,
// runs them and turns every failure into one line on standard error and a
// non-zero exit status (2 for a wrong command line, 1 for anything else).
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "publish/publish.h"
#include "shell/hl_alert.h"

// The message on one line whatever the names in it hold.
static std::string one_line(const std::string& s) {
  std::string out;
  for (char c : s) out += (c == '\n' || c == '\r') ? std::string("\\n") : std::string(1, c);
  return out;
}

struct usage_error {
  std::string what;
};

// The value of an option given as "--name VALUE" or "--name=VALUE".
static std::string take_value(int argc, char** argv, int& i, const std::string& arg, const std::string& name) {
  if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) return arg.substr(name.size() + 1);
  if (i + 1 >= argc) throw usage_error{name + " needs a value"};
  return argv[++i];
}

static bool is_option(const std::string& arg, const std::string& name) {
  return arg == name || (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0);
}

static int parse_int(const std::string& s, const std::string& name, int lo, int hi) {
  char* end = nullptr;
  const long v = strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < lo || v > hi)
    throw usage_error{name + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  return (int)v;
}

static int run_release(int argc, char** argv) {
  release_options opt;
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    if (is_option(a, "--product")) opt.product = take_value(argc, argv, i, a, "--product");
    else if (is_option(a, "--name")) opt.name = take_value(argc, argv, i, a, "--name");
    else if (is_option(a, "--out")) opt.out = take_value(argc, argv, i, a, "--out");
    else if (is_option(a, "--folder")) opt.folder = take_value(argc, argv, i, a, "--folder");
    else if (is_option(a, "--previous")) opt.previous = take_value(argc, argv, i, a, "--previous");
    else if (is_option(a, "--os-rules")) opt.os_rules = take_value(argc, argv, i, a, "--os-rules");
    else if (is_option(a, "--jobs")) opt.jobs = parse_int(take_value(argc, argv, i, a, "--jobs"), "--jobs", 1, 64);
    else if (is_option(a, "--level")) opt.level = parse_int(take_value(argc, argv, i, a, "--level"), "--level", 1, 9);
    else if (a == "--verbose") opt.verbose = true;
    else if (a == "--no_chunks" || a == "--no-chunks") opt.chunks = false;
    else if (is_option(a, "--sign")) opt.sign_key = take_value(argc, argv, i, a, "--sign");
    else if (is_option(a, "--expires"))
      opt.expires_days = parse_int(take_value(argc, argv, i, a, "--expires"), "--expires", 1, 36500);
    else throw usage_error{"release: unknown argument \"" + a + "\""};
  }
  if (opt.product.empty()) throw usage_error{"release needs --product DIR"};
  if (opt.name.empty()) throw usage_error{"release needs --name NAME"};
  if (opt.out.empty()) throw usage_error{"release needs --out MIRROR"};
  if (opt.folder.empty()) throw usage_error{"release needs --folder /PATH/"};
  if (opt.expires_days != 30 && opt.sign_key.empty()) throw usage_error{"--expires needs --sign KEY"};
  const release_report r = publish_release(opt);
  std::cout << "published " << opt.name << " to " << r.release_folder << ": " << r.files << " files ("
            << r.added << " new, " << r.changed << " changed, " << r.gone << " gone), " << r.compressed
            << " compressed, " << r.reused << " reused, " << (r.file_bytes + 999) / 1000 << " kB in "
            << (r.archive_bytes + 999) / 1000 << " kB of archives\n";
  if (!r.chunk_store.empty())
    std::cout << "chunk store " << r.chunk_store << ": " << r.chunks << " chunks listed, " << r.chunks_added
              << " added (" << (r.chunk_bytes_added + 999) / 1000 << " kB)\n";
  if (!opt.sign_key.empty())
    std::cout << "signed " << r.release_folder << "directory.txt.sig, valid for " << opt.expires_days << " days\n";
  if (!r.empty_files.empty())
    std::cout << "note: " << r.empty_files.size() << " empty file" << (r.empty_files.size() == 1 ? "" : "s") << " ("
              << one_line(r.empty_files[0]) << (r.empty_files.size() > 1 ? ", ..." : "")
              << "): older installers count an empty file as missing, so they fetch it on every update and never "
                 "delete it\n";
  return 0;
}

static int run_serverlist(int argc, char** argv) {
  std::string final_name, out, sign_key;
  int expires_days = 30;
  bool have_final = false;
  std::vector<server_entry> servers;
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    if (is_option(a, "--final")) {
      final_name = take_value(argc, argv, i, a, "--final");
      have_final = true;
    } else if (is_option(a, "--out")) {
      out = take_value(argc, argv, i, a, "--out");
    } else if (is_option(a, "--sign")) {
      sign_key = take_value(argc, argv, i, a, "--sign");
    } else if (is_option(a, "--expires")) {
      expires_days = parse_int(take_value(argc, argv, i, a, "--expires"), "--expires", 1, 36500);
    } else if (a == "--server") {
      // A value that looks like the next option means one was left out.
      bool complete = i + 3 < argc;
      for (int k = 1; complete && k <= 3; k++) complete = std::string(argv[i + k]).rfind("--", 0) != 0;
      if (!complete) throw usage_error{"--server needs HOST /PATH/ DESCRIPTION"};
      servers.push_back(server_entry{argv[i + 1], argv[i + 2], argv[i + 3]});
      i += 3;
    } else {
      throw usage_error{"serverlist: unknown argument \"" + a + "\""};
    }
  }
  if (!have_final) throw usage_error{"serverlist needs --final NAME"};
  if (out.empty()) throw usage_error{"serverlist needs --out FILE"};
  if (expires_days != 30 && sign_key.empty()) throw usage_error{"--expires needs --sign KEY"};
  publish_server_list(final_name, servers, out, sign_key, expires_days);
  std::cout << "wrote the server list " << out << ": " << final_name << " on " << servers.size() << " server"
            << (servers.size() == 1 ? "" : "s") << (sign_key.empty() ? "" : ", signed in " + out + ".sig") << "\n";
  return 0;
}

static int run_keygen(int argc, char** argv) {
  std::string out;
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    if (is_option(a, "--out")) out = take_value(argc, argv, i, a, "--out");
    else throw usage_error{"keygen: unknown argument \"" + a + "\""};
  }
  if (out.empty()) throw usage_error{"keygen needs --out FILE"};
  const signing_key k = publish_keygen(out);
  std::cout << "wrote the private key " << out << " (keep it secret) and the public key " << out << ".pub (id "
            << k.id << ")\n";
  return 0;
}

static int run_resign(int argc, char** argv) {
  std::string folder, key;
  int expires_days = 30;
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    if (is_option(a, "--release")) folder = take_value(argc, argv, i, a, "--release");
    else if (is_option(a, "--sign")) key = take_value(argc, argv, i, a, "--sign");
    else if (is_option(a, "--expires"))
      expires_days = parse_int(take_value(argc, argv, i, a, "--expires"), "--expires", 1, 36500);
    else throw usage_error{"resign: unknown argument \"" + a + "\""};
  }
  if (folder.empty()) throw usage_error{"resign needs --release FOLDER"};
  if (key.empty()) throw usage_error{"resign needs --sign KEY"};
  const signature_file s = publish_resign(folder, read_signing_key(key), expires_days);
  std::cout << "signed " << s.name << " again (serial " << s.serial << "), valid for " << expires_days << " days\n";
  return 0;
}

// The shared file services report trouble through alerts; here they become the
// program's one-line error.
static void alert_to_error(int, const std::string& s1, const std::string& s2, const std::string& s3,
                           const std::string& s4, int, const char*, int) {
  std::string text = s1;
  for (const std::string* s : {&s2, &s3, &s4})
    if (!s->empty()) text += " " + *s;
  throw publish_error(text);
}

static void on_signal(int) { publish_stop = 1; }


int main(int argc, char** argv) {
  g_alert_intercept = alert_to_error;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGHUP, on_signal);
#ifdef SIGXFSZ
  // Past a file-size limit a write should fail (and be reported), not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      std::cout << publish_usage_text();
      return 0;
    }
    for (int i = 2; i < argc; i++) {
      const std::string a = argv[i];
      if (a == "--help" || a == "-h") {
        std::cout << publish_usage_text();
        return 0;
      }
    }
    if (cmd == "release") return run_release(argc, argv);
    if (cmd == "serverlist") return run_serverlist(argc, argv);
    if (cmd == "keygen") return run_keygen(argc, argv);
    if (cmd == "resign") return run_resign(argc, argv);
    throw usage_error{cmd.empty() ? "name a subcommand: release, serverlist, keygen or resign"
                                  : "unknown subcommand \"" + cmd + "\""};
  } catch (const usage_error& e) {
    std::cerr << "vantrel-publish: " << one_line(e.what) << " (see vantrel-publish --help)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vantrel-publish: " << one_line(e.what()) << "\n";
    return 1;
  }
}
