#include "store/ini_file.h"

#include <ini.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
// Stands for a value that the reader kept aside because its line is longer than libinih's
// line buffer.
constexpr std::string_view kKeptValueMark = "kept";

// White space as libinih tells it (isspace in the C locale).
bool IsIniSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// What libinih makes of the text after the separator: the inline comment cut off, trimmed.
std::string_view InlineValue(std::string_view raw) {
  for (size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == ';' && IsIniSpace(raw[i - 1])) {
      raw = raw.substr(0, i);
      break;
    }
  }
  return Trim(raw);
}

std::string Unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

struct Reading {
  std::string_view text;
  size_t position = 0;
  int line = 0;
  std::map<int, std::string> keptValues;  // by line
  IniText result;
};

// libinih's line reader over the text. A line longer than libinih's buffer keeps its value
// aside and hands libinih the key with a short mark instead.
char* ReadLine(char* buffer, int size, void* context) {
  auto& reading = *static_cast<Reading*>(context);
  if (reading.position >= reading.text.size()) return nullptr;
  const size_t end = reading.text.find('\n', reading.position);
  const size_t next = end == std::string_view::npos ? reading.text.size() : end + 1;
  std::string_view line = reading.text.substr(reading.position, next - reading.position);
  reading.position = next;
  ++reading.line;
  const auto room = static_cast<size_t>(size - 1);
  std::string shortened;
  if (line.size() > room) {
    const size_t separator = line.find_first_of("=:");
    if (separator != std::string_view::npos && separator + 1 + kKeptValueMark.size() + 1 <= room) {
      reading.keptValues[reading.line] = std::string(line.substr(separator + 1));
      shortened = std::string(line.substr(0, separator + 1)) + std::string(kKeptValueMark) + "\n";
    } else {
      // Neither a key nor a section fits: libinih sees a line it cannot read.
      if (reading.result.firstBadLine == 0) reading.result.firstBadLine = reading.line;
      shortened = ";\n";
    }
    line = shortened;
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = 0;
  return buffer;
}

int OnValue(void* context, const char* section, const char* key, const char* value) {
  auto& reading = *static_cast<Reading*>(context);
  std::string_view text = value;
  if (const auto kept = reading.keptValues.find(reading.line); kept != reading.keptValues.end()) {
    text = InlineValue(kept->second);
  }
  reading.result.entries.push_back({section, key, Unquoted(text), reading.line});
  return 1;
}

std::string Encoded(std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  const bool quote = !value.empty() && (kWhiteSpace.find(value.front()) != std::string_view::npos ||
                                        kWhiteSpace.find(value.back()) != std::string_view::npos ||
                                        (value.front() == '"' && value.back() == '"'));
  return quote ? "\"" + std::string(value) + "\"" : std::string(value);
}

// What a line of INI text is to libinih. An indented line after a key continues its value,
// however it looks, until a section line; blank and comment lines do not end a value.
struct LineKind {
  enum class Kind { kOther, kSection, kKey, kContinuation };
  Kind kind = Kind::kOther;
  std::string section;  // the section the line belongs to (or opens)
  std::string key;      // for a key line, the key as written
};

// Where libinih finds one of chars in a line: before any inline comment; npos when not there.
size_t FindBeforeComment(std::string_view line, std::string_view chars) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (chars.find(line[i]) != std::string_view::npos) return i;
    if (line[i] == ';' && i > 0 && IsIniSpace(line[i - 1])) break;
  }
  return std::string_view::npos;
}

std::vector<LineKind> Classify(const std::vector<std::string>& lines) {
  std::vector<LineKind> kinds;
  std::string section;
  bool afterKey = false;
  for (const std::string& line : lines) {
    LineKind kind;
    const std::string_view trimmed = Trim(line);
    const bool indented = !line.empty() && kWhiteSpace.find(line.front()) != std::string_view::npos;
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
      // A blank or comment line: belongs to no key.
    } else if (afterKey && indented) {
      kind.kind = LineKind::Kind::kContinuation;
    } else if (trimmed.front() == '[') {
      const size_t close = FindBeforeComment(trimmed, "]");
      if (close != std::string_view::npos) {
        section = std::string(trimmed.substr(1, close - 1));  // not trimmed, as libinih reads it
        kind.kind = LineKind::Kind::kSection;
        afterKey = false;
      }
    } else if (const size_t separator = FindBeforeComment(trimmed, "=:");
               separator != std::string_view::npos) {
      kind.kind = LineKind::Kind::kKey;
      kind.key = std::string(Trim(trimmed.substr(0, separator)));
      afterKey = !kind.key.empty();  // libinih continues no value of an empty key
    }
    kind.section = section;
    kinds.push_back(std::move(kind));
  }
  return kinds;
}

}  // namespace

bool SameIniName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

IniText ParseIni(std::string_view text) {
  Reading reading;
  reading.text = text;
  const int bad = ini_parse_stream(&ReadLine, &reading, &OnValue, &reading);
  if (bad > 0 && (reading.result.firstBadLine == 0 || bad < reading.result.firstBadLine)) {
    reading.result.firstBadLine = bad;
  }
  return std::move(reading.result);
}

std::string RewriteIni(std::string_view text, const std::vector<IniSetting>& settings) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    lines.emplace_back(text.substr(at, stop - at));
    at = stop + 1;
  }

  // Values put in place; the continuation lines of a value replaced go with it.
  std::vector<bool> placed(settings.size(), false);
  {
    const std::vector<LineKind> kinds = Classify(lines);
    std::vector<std::string> kept;
    bool replacing = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const LineKind& kind = kinds[i];
      if (kind.kind == LineKind::Kind::kContinuation && replacing) continue;
      if (kind.kind == LineKind::Kind::kSection) replacing = false;
      if (kind.kind == LineKind::Kind::kKey) {
        replacing = false;
        for (size_t s = 0; s < settings.size(); ++s) {
          if (SameIniName(settings[s].section, kind.section) &&
              SameIniName(settings[s].key, kind.key)) {
            lines[i] = kind.key + "=" + Encoded(settings[s].value);
            placed[s] = true;
            replacing = true;
          }
        }
      }
      kept.push_back(std::move(lines[i]));
    }
    lines = std::move(kept);
  }

  // Missing keys of existing sections go after the last line of the section's last part,
  // from the bottom up so the line numbers stay right.
  const std::vector<LineKind> kinds = Classify(lines);
  std::vector<std::pair<size_t, std::string>> inserts;
  for (size_t s = 0; s < settings.size(); ++s) {
    if (placed[s]) continue;
    for (size_t i = lines.size(); i-- > 0;) {
      if (kinds[i].kind != LineKind::Kind::kOther &&
          SameIniName(kinds[i].section, settings[s].section)) {
        // Up to the next section or key, an indented line would continue the new key's
        // value; without its indent it means to libinih what it meant before.
        const size_t at = i + 1;
        for (size_t j = at; j < lines.size(); ++j) {
          const std::string_view trimmed = Trim(lines[j]);
          if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
          lines[j] = std::string(lines[j].substr(lines[j].find_first_not_of(kWhiteSpace)));
          if (kinds[j].kind != LineKind::Kind::kOther) break;
        }
        inserts.emplace_back(at, settings[s].key + "=" + Encoded(settings[s].value));
        placed[s] = true;
        break;
      }
    }
  }
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t k = 0; k < inserts.size();) {
    size_t same = k;
    std::vector<std::string> block;
    while (same < inserts.size() && inserts[same].first == inserts[k].first) {
      block.push_back(inserts[same++].second);
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(inserts[k].first), block.begin(),
                 block.end());
    k = same;
  }

  // Sections the text lacks, at its end, in the order the settings name them.
  for (size_t s = 0; s < settings.size(); ++s) {
    if (placed[s]) continue;
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + settings[s].section + "]");
    for (size_t t = s; t < settings.size(); ++t) {
      if (!placed[t] && SameIniName(settings[t].section, settings[s].section)) {
        lines.push_back(settings[t].key + "=" + Encoded(settings[t].value));
        placed[t] = true;
      }
    }
  }

  std::string result;
  for (const std::string& line : lines) result += line + "\n";
  return result;
}
