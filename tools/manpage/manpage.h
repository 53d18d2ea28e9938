// Manual pages written from the programs' usage texts: the text each program
// prints for --help is the one source of its options, and the build turns it into
// a page in the man(7) format, so the page and the program never disagree.
#pragma once
#include <string>
#include <vector>

// A section the usage text does not hold (FILES, SEE ALSO, ...): its title and its
// paragraphs, each plain text that the page fills and escapes.
struct manpage_section {
  std::string title;
  std::vector<std::string> paragraphs;
};

struct manpage_info {
  std::string program;  // the page's name and the command of each synopsis line
  int section = 1;
  std::string summary;  // the NAME line: "program \- summary"
  std::string date;     // the footer's date, "2024-05-01"
  std::string source;   // the footer's source, "Vantrel 9.00 Beta-17"
  std::string manual = "User Commands";
  std::vector<manpage_section> extra;  // appended after the usage text's sections
};

// The page for `usage`, read by these rules of the usage texts:
// - The paragraph that starts with "Usage:" is the SYNOPSIS: each line indented
//   no deeper than its first line is a command, whose first word is replaced by
//   `info.program`; deeper lines continue the command above them.
// - A line without indentation in capitals and blanks ("GENERAL OPTIONS") starts a
//   section of that title; the text before the first one is the DESCRIPTION.
// - An indented line starting with "-" is an option: its term runs to the first
//   two blanks, and the rest of the line and the lines below it indented deeper
//   than the term are its description; lines deeper than the description's own
//   indentation are kept as laid out (examples).
// - Other lines are filled into paragraphs; an empty line ends a paragraph.
// Option names in terms are bold; "-" that starts a word is a minus sign ("\-");
// backslashes and lines starting with "." or "'" are escaped.
std::string manpage_from_usage(const std::string& usage, const manpage_info& info);

// One line of plain text made safe for the page body (see above).
std::string manpage_escape(const std::string& text);

// The page of "vantrel-installer" or "vantrel-publish": the usage text that
// program prints for --help, with the sections only the page has (files,
// environment, see also). "" for any other name.
std::string manpage_for_program(const std::string& program, const std::string& date, const std::string& source,
                                const std::string& summary);
