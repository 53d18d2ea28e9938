// The two programs' pages: each one's usage text, and the sections a usage text
// does not hold.
#include "manpage/manpage.h"
#include "publish/publish.h"
#include "shell/UTL_cmdline.h"

static std::vector<manpage_section> installer_sections() {
  return {
      {"FILES",
       {"~/.config/vantrel/Vantrel Installer.prf: the preferences (the folder follows $XDG_CONFIG_HOME).",
        "Log.txt: the log of the last run, rewritten at every start. It lies beside the program when the "
        "program runs from a folder its user may write that is not named bin (a build or unpacked folder), "
        "otherwise in $XDG_STATE_HOME/vantrel/ (~/.local/state/vantrel/). The log's header names its path.",
        "MemoryLog.txt (written with every reported problem) and crash_log.txt (after a crash) go to the "
        "folder of Log.txt."}},
      {"ENVIRONMENT",
       {"XDG_CONFIG_HOME, XDG_STATE_HOME: the folders of the preferences and of the logs.",
        "TMPDIR: where the installer keeps its temporary files.",
        "DISPLAY: the X display of the window; --headless needs none."}},
      {"SEE ALSO", {"vantrel-publish(1)"}},
  };
}

std::string manpage_for_program(const std::string& program, const std::string& date, const std::string& source,
                                const std::string& summary) {
  manpage_info info;
  info.program = program;
  info.date = date;
  info.source = source;
  info.summary = summary;
  if (program == "vantrel-installer") {
    info.extra = installer_sections();
    return manpage_from_usage(UTL_usage_text(), info);
  }
  if (program == "vantrel-publish") {
    info.extra = {{"SEE ALSO", {"vantrel-installer(1)"}}};
    return manpage_from_usage(publish_usage_text(), info);
  }
  return std::string();
}
