#include "ini_file.h"

#include <ini.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
// Marks a value that the reader kept aside because its line is longer than libinih's line
// buffer; the index into the kept values follows.
constexpr char kKeptValueMark = '\x01';

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// What libinih makes of the text after the separator: the inline comment cut off, trimmed.
std::string_view InlineValue(std::string_view raw) {
  for (size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == ';' && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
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
  std::vector<std::string> keptValues;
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
    const std::string mark =
        std::string(1, kKeptValueMark) + std::to_string(reading.keptValues.size());
    if (separator != std::string_view::npos && separator + 1 + mark.size() + 1 <= room) {
      reading.keptValues.emplace_back(line.substr(separator + 1));
      shortened = std::string(line.substr(0, separator + 1)) + mark + "\n";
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
  if (!text.empty() && text.front() == kKeptValueMark) {
    const size_t index = std::strtoul(value + 1, nullptr, 10);
    if (index < reading.keptValues.size()) text = InlineValue(reading.keptValues[index]);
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

// The section a line opens, or nothing when it opens none.
bool SectionOf(std::string_view line, std::string& section) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  section = std::string(Trim(line.substr(1, close - 1)));
  return true;
}

// The key a line sets, as written, or nothing for a comment or a line without a separator.
bool KeyOf(std::string_view line, std::string& key) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') {
    return false;
  }
  const size_t separator = line.find_first_of("=:");
  if (separator == std::string_view::npos) return false;
  key = std::string(Trim(line.substr(0, separator)));
  return true;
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

  std::vector<bool> placed(settings.size(), false);
  // For each setting, the line after which a missing key goes: the last line of the last
  // part of the file that belongs to its section.
  std::vector<int> sectionEnd(settings.size(), -1);
  std::string section;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (SectionOf(lines[i], name)) {
      section = name;
    } else if (std::string key; KeyOf(lines[i], key)) {
      for (size_t s = 0; s < settings.size(); ++s) {
        if (SameIniName(settings[s].section, section) && SameIniName(settings[s].key, key)) {
          lines[i] = key + "=" + Encoded(settings[s].value);
          placed[s] = true;
        }
      }
    } else {
      continue;
    }
    for (size_t s = 0; s < settings.size(); ++s) {
      if (SameIniName(settings[s].section, section)) sectionEnd[s] = static_cast<int>(i);
    }
  }

  // Missing keys of existing sections, from the bottom up so the line numbers stay right.
  std::vector<std::pair<int, std::string>> inserts;
  for (size_t s = 0; s < settings.size(); ++s) {
    if (!placed[s] && sectionEnd[s] >= 0) {
      inserts.emplace_back(sectionEnd[s], settings[s].key + "=" + Encoded(settings[s].value));
      placed[s] = true;
    }
  }
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t k = 0; k < inserts.size();) {
    size_t same = k;
    while (same < inserts.size() && inserts[same].first == inserts[k].first) ++same;
    std::vector<std::string> block;
    for (size_t j = k; j < same; ++j) block.push_back(inserts[j].second);
    lines.insert(lines.begin() + inserts[k].first + 1, block.begin(), block.end());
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
