// The manual pages written from the usage texts: the layout rules on small texts,
// then the two programs' own pages: every option their usage text lists is a
// term of the page, and groff renders them without a warning.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "manpage/manpage.h"
#include "publish/publish.h"
#include "shell/UTL_cmdline.h"
#include "support/fs_helpers.h"

static std::string page_of(const std::string& usage, const std::string& program = "prog") {
  manpage_info info;
  info.program = program;
  info.date = "2026-01-02";
  info.source = "Vantrel 1.0";
  info.summary = "does things";
  return manpage_from_usage(usage, info);
}

TEST(Manpage, UsageTextRules) {
  struct {
    const char* what;
    std::string usage;
    std::string expected;  // a part of the page
  } cases[] = {
      {"the title and the name", "Usage: p\n",
       ".TH \"PROG\" 1 \"2026-01-02\" \"Vantrel 1.0\" \"User Commands\"\n.nh\n.SH NAME\nprog \\- does things\n"},
      {"the synopsis names the page's program", "Usage: Prog [options] FILE\n\nDoes things.\n",
       ".SH SYNOPSIS\n.nf\n\\fBprog\\fR [options] FILE\n.fi\n.SH \"DESCRIPTION\"\nDoes things.\n"},
      {"synopsis lines and their continuations, aligned for the longer name",
       "Usage:\n  p run --a X\n        [--b]\n  p --help\n\nText.\n",
       ".nf\n\\fBprog\\fR run \\-\\-a X\n         [\\-\\-b]\n\\fBprog\\fR \\-\\-help\n.fi\n"},
      {"a heading and an option with its description below",
       "Usage: p\n\nGENERAL OPTIONS\n  --help, -h\n      Print this text\n      and exit.\n",
       ".SH \"GENERAL OPTIONS\"\n.TP\n\\fB\\-\\-help\\fR, \\fB\\-h\\fR\nPrint this text\nand exit.\n"},
      {"an option with its description beside it", "Usage: p\n\n  --out FILE     where to\n                 write it\n",
       ".TP\n\\fB\\-\\-out\\fR FILE\nwhere to\nwrite it\n"},
      {"option names bold, values roman", "Usage: p\n\n  --cmnds=all | --cmnds=PATH\n      Print.\n",
       "\\fB\\-\\-cmnds\\fR=all | \\fB\\-\\-cmnds\\fR=PATH\n"},
      {"an example inside a description keeps its layout",
       "Usage: p\n\n  --rules R   a file, e.g.\n                  *.exe   2\n                  a/*     3\n              and more\n",
       "a file, e.g.\n.nf\n    *.exe   2\n    a/*     3\n.fi\nand more\n"},
      {"paragraphs, and text after an option", "Usage: p\n\none\ntwo\n\nthree\n  --x\n      X.\nfour\n",
       "one\ntwo\n.PP\nthree\n.TP\n\\fB\\-\\-x\\fR\nX.\n.PP\nfour\n"},
      {"escapes: backslash, minus signs, requests", "Usage: p\n\nA \\ and 1-9, read-only, -x\n.dot\n'quote\n",
       "A \\e and 1-9, read-only, \\-x\n\\&.dot\n\\&'quote\n"},
  };
  for (const auto& c : cases) {
    const std::string page = page_of(c.usage);
    EXPECT_NE(std::string::npos, page.find(c.expected)) << c.what << "\n" << page;
  }
}

TEST(Manpage, ExtraSectionsFollowTheUsageText) {
  manpage_info info;
  info.program = "prog";
  info.extra = {{"SEE ALSO", {"other(1)", "-x"}}};
  const std::string page = manpage_from_usage("Usage: p\n\nLAST\ntext\n", info);
  EXPECT_NE(std::string::npos, page.find(".SH \"LAST\"\ntext\n.SH \"SEE ALSO\"\nother(1)\n.PP\n\\-x\n")) << page;
}

static const char* const kPrograms[] = {"vantrel-installer", "vantrel-publish"};

TEST(Manpage, EveryOptionOfAProgramIsATermOfItsPage) {
  for (const std::string program : kPrograms) {
    const std::string usage = program == "vantrel-installer" ? UTL_usage_text() : publish_usage_text();
    const std::string page = manpage_for_program(program, "2026-01-02", "Vantrel", "summary");
    ASSERT_FALSE(page.empty());
    int options = 0;
    for (size_t at = 0; at < usage.size();) {
      size_t end = usage.find('\n', at);
      const std::string line = usage.substr(at, end - at);
      at = end + 1;
      const size_t lead = line.find_first_not_of(' ');
      if (lead == 0 || lead == std::string::npos || line[lead] != '-' || lead > 4) continue;
      // The name as the page sets it in bold: up to a value or a placeholder.
      size_t name_end = lead;
      while (name_end < line.size() && (islower((unsigned char)line[name_end]) || isdigit((unsigned char)line[name_end]) ||
                                        strchr("-_:", line[name_end])))
        name_end++;
      const std::string name = line.substr(lead, name_end - lead);
      std::string escaped;
      for (char ch : name) escaped += ch == '-' && (escaped.empty() || escaped.back() == '-') ? "\\-" : std::string(1, ch);
      EXPECT_NE(std::string::npos, page.find(".TP\n\\fB" + escaped + "\\fR")) << program << ": " << name;
      options++;
    }
    EXPECT_GT(options, 8) << program;
  }
  EXPECT_EQ("", manpage_for_program("other", "", "", ""));
}

TEST(Manpage, GroffRendersThePagesWithoutWarnings) {
  TempDir d;
  for (const std::string program : kPrograms) {
    const std::string file = d / (program + ".1");
    write_file(file, manpage_for_program(program, "2026-01-02", "Vantrel 1.0", "summary of " + program));
    std::string warnings, text;
    EXPECT_EQ(0, run_command("groff -man -ww -z -Tutf8 " + shell_quote(file) + " 2>&1", &warnings));
    EXPECT_EQ("", warnings) << program;
    EXPECT_EQ(0, run_command("groff -man -Tascii -P-cbou " + shell_quote(file) + " 2>&1", &text));
    EXPECT_NE(std::string::npos, text.find(program + " - summary of " + program)) << text;
    EXPECT_NE(std::string::npos, text.find("SYNOPSIS")) << text;
  }
}
