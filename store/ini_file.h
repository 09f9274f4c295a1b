// Reading and rewriting INI text: the one file of ours that talks to libinih.
//
// ParseIni reads sections, keys and values with libinih ('=' or ':' between key and value,
// ';' or '#' opening a comment line, " ;" opening a comment after a value, surrounding white
// space dropped) and reports the line of every value and of the first line it cannot read.
// A value in double quotes loses them, so a value with white space at either end survives.
// RewriteIni writes values into existing text and keeps every other line as it stands:
// comments, blank lines and keys it was not given. The indented lines that continue a value
// it replaces go with that value, and an indented line that would come to continue a key it
// adds loses its indent, so every other line means to libinih what it meant before. Sections
// and keys are matched without regard to letter case, as Windows reads INI files; a key found
// keeps its spelling.
//
// Pure: text in, values out. Threads: any.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct IniEntry {
  std::string section;
  std::string key;
  std::string value;
  int line = 0;  // 1 for the first line of the text
};

struct IniText {
  std::vector<IniEntry> entries;  // in the order of the text
  int firstBadLine =
      0;  // the first line that is neither a section, a key nor a comment; 0 when none
};

IniText ParseIni(std::string_view text);

struct IniSetting {
  std::string section;
  std::string key;
  std::string value;  // a line end in it ends the value
};

// The text with each setting's value put in: in place where its section holds the key (every
// such line), after the last line of its section where the key is missing, and in a new
// section at the end where the section is missing.
std::string RewriteIni(std::string_view text, const std::vector<IniSetting>& settings);

// Letter case aside, a and b are the same name.
bool SameIniName(std::string_view a, std::string_view b);
