// The usage text to man(7) conversion. The rules are those of the usage texts'
// own layout (manpage.h); a line that fits none of them is plain text, so a new
// option written like its neighbours needs nothing here.
#include "manpage/manpage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
struct text_line {
  int indent = 0;    // leading blanks
  std::string text;  // the rest; empty for an empty line
};
}  // namespace

static std::vector<text_line> split_lines(const std::string& s) {
  std::vector<text_line> out;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find('\n', at);
    if (end == std::string::npos) end = s.size();
    std::string line = s.substr(at, end - at);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    text_line l;
    while ((size_t)l.indent < line.size() && line[l.indent] == ' ') l.indent++;
    l.text = line.substr(l.indent);
    if (l.text.empty()) l.indent = 0;
    out.push_back(l);
    at = end + 1;
  }
  return out;
}

static bool is_heading(const text_line& l) {
  if (l.indent != 0 || l.text.size() < 2) return false;
  int letters = 0;
  for (char c : l.text) {
    if (islower((unsigned char)c)) return false;
    if (isupper((unsigned char)c)) letters++;
    else if (c != ' ' && c != '-' && c != '/' && !isdigit((unsigned char)c)) return false;
  }
  return letters >= 2;
}

static bool is_option(const text_line& l) { return l.indent > 0 && l.text[0] == '-'; }

// Appends text[i] escaped: a backslash as "\e", a "-" that starts a word (an
// option's dashes) as the minus sign "\-"; a hyphen inside a word stays one.
static void put_char(std::string& out, const std::string& text, size_t i) {
  const char c = text[i];
  if (c == '\\') out += "\\e";
  else if (c == '-' && (i == 0 || !isalnum((unsigned char)text[i - 1]))) out += "\\-";
  else out += c;
}

std::string manpage_escape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) put_char(out, text, i);
  // A line starting with "." or "'" would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

static std::string as_line(const std::string& escaped) { return escaped + "\n"; }

// An option's term with its option names in bold: "--cmnds=all | --cmnds=PATH"
// gives bold "--cmnds" twice; values and placeholders stay roman.
static std::string format_term(const std::string& term) {
  std::string out;
  for (size_t i = 0; i < term.size();) {
    const bool word_start = i == 0 || strchr(" ,|[(", term[i - 1]) != nullptr;
    if (term[i] == '-' && word_start) {
      size_t end = i;
      while (end < term.size() && (islower((unsigned char)term[end]) || isdigit((unsigned char)term[end]) ||
                                   strchr("-_:", term[end]) != nullptr))
        end++;
      out += "\\fB";
      for (size_t k = i; k < end; k++) put_char(out, term, k);
      out += "\\fR";
      i = end;
    } else {
      put_char(out, term, i);
      i++;
    }
  }
  return out;
}

static std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)toupper(c); });
  return s;
}

// Fields of the .TH line are quoted; a quote inside one would end it.
static std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '"' ? '\'' : c;
  return out + "\"";
}

std::string manpage_from_usage(const std::string& usage, const manpage_info& info) {
  const std::vector<text_line> lines = split_lines(usage);
  std::string page = ".TH " + quoted(upper(info.program)) + " " + std::to_string(info.section) + " " +
                     quoted(info.date) + " " + quoted(info.source) + " " + quoted(info.manual) + "\n";
  // No hyphenation: it would split option values and placeholders.
  page += ".nh\n.SH NAME\n" + as_line(manpage_escape(info.program) + " \\- " + manpage_escape(info.summary));

  // The synopsis: the "Usage:" paragraph.
  std::vector<bool> used(lines.size(), false);
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i].indent != 0 || lines[i].text.compare(0, 6, "Usage:") != 0) continue;
    std::vector<text_line> commands;
    std::string first = lines[i].text.substr(6);
    const size_t lead = first.find_first_not_of(' ');
    if (lead != std::string::npos) commands.push_back(text_line{6 + (int)lead, first.substr(lead)});
    used[i] = true;
    for (size_t j = i + 1; j < lines.size() && !lines[j].text.empty(); j++) {
      commands.push_back(lines[j]);
      used[j] = true;
    }
    page += ".SH SYNOPSIS\n.nf\n";
    int base = commands.empty() ? 0 : commands[0].indent, shift = 0;
    for (const text_line& c : commands) {
      if (c.indent <= base) {
        const size_t space = c.text.find(' ');
        const std::string word = c.text.substr(0, space), rest = space == std::string::npos ? "" : c.text.substr(space);
        shift = (int)info.program.size() - (int)word.size();
        page += "\\fB" + manpage_escape(info.program) + "\\fR" + manpage_escape(rest) + "\n";
      } else {
        page += std::string((size_t)std::max(0, c.indent - base + shift), ' ') + manpage_escape(c.text) + "\n";
      }
    }
    page += ".fi\n";
    break;
  }

  // The body. `fresh` after a section title (where a paragraph request would be
  // redundant), `in_text` inside a filled paragraph.
  bool have_section = false, fresh = false, in_text = false;
  auto section = [&](const std::string& title) {
    page += ".SH " + quoted(title) + "\n";
    have_section = fresh = true;
    in_text = false;
  };
  for (size_t i = 0; i < lines.size(); i++) {
    const text_line& l = lines[i];
    if (used[i]) continue;
    if (l.text.empty()) {
      in_text = false;
      continue;
    }
    if (is_heading(l)) {
      section(l.text);
      continue;
    }
    if (!have_section) section("DESCRIPTION");
    if (is_option(l)) {
      const size_t gap = l.text.find("  ");
      const std::string term = l.text.substr(0, gap);
      std::string rest;
      int desc_indent = -1;
      if (gap != std::string::npos) {
        const size_t start = l.text.find_first_not_of(' ', gap);
        rest = l.text.substr(start);
        desc_indent = l.indent + (int)start;
      }
      page += ".TP\n" + as_line(format_term(term));
      if (!rest.empty()) page += as_line(manpage_escape(rest));
      size_t j = i + 1;
      while (j < lines.size() && !lines[j].text.empty() && lines[j].indent > l.indent) {
        if (desc_indent < 0) desc_indent = lines[j].indent;
        if (lines[j].indent <= desc_indent) {
          page += as_line(manpage_escape(lines[j].text));
          j++;
          continue;
        }
        // Deeper lines are an example: kept as laid out, indented below the text
        // (within the option's paragraph, so the text after it stays indented).
        int base = lines[j].indent;
        size_t end = j;
        while (end < lines.size() && !lines[end].text.empty() && lines[end].indent > desc_indent)
          base = std::min(base, lines[end++].indent);
        page += ".nf\n";
        for (; j < end; j++)
          page += std::string((size_t)(lines[j].indent - base + 4), ' ') + manpage_escape(lines[j].text) + "\n";
        page += ".fi\n";
      }
      i = j - 1;
      fresh = in_text = false;
      continue;
    }
    if (!in_text && !fresh) page += ".PP\n";
    page += as_line(manpage_escape(l.text));
    in_text = true;
    fresh = false;
  }

  for (const manpage_section& s : info.extra) {
    section(s.title);
    for (size_t k = 0; k < s.paragraphs.size(); k++) {
      if (k > 0) page += ".PP\n";
      page += as_line(manpage_escape(s.paragraphs[k]));
    }
  }
  return page;
}
