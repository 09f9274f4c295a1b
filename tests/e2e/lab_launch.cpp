/*
 * Starts the lab as a child process on files in one folder and turns its announcement into a map
 * from name to port. LaunchLab waits for that line and hands it to LabPorts, which skips words it
 * cannot read instead of failing.
 */
#include "tests/e2e/lab_launch.h"

#include <charconv>
#include <chrono>
#include <sstream>

using namespace std::chrono_literals;

std::map<std::string, int> LabPorts(std::string_view readyLine) {
  constexpr std::string_view kPrefix = "lab-ready ";
  std::map<std::string, int> ports;
  if (readyLine.substr(0, kPrefix.size()) != kPrefix) return ports;
  std::istringstream words{std::string(readyLine.substr(kPrefix.size()))};
  for (std::string word; words >> word;) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    int port = 0;
    const char* digits = word.data() + eq + 1;
    // The number must fill the rest of the word: "tcp=4000" gives 4000, while "tcp=" and "tcp=40x"
    // are dropped.
    const auto [end, error] = std::from_chars(digits, word.data() + word.size(), port);
    if (error == std::errc() && end == word.data() + word.size()) ports[word.substr(0, eq)] = port;
  }
  return ports;
}

std::optional<LaunchedLab> LaunchLab(const std::string& program,
                                     const std::filesystem::path& folder,
                                     const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{"--config", (folder / "lab.ini").string(), "--log",
                                (folder / "lab.log").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  LaunchedLab lab{std::make_unique<ChildProcess>(program, args, (folder / "lab.stderr").string()),
                  {}};
  const std::optional<std::string> ready = lab.process->WaitForPrefix("lab-ready ", 10s);
  // Returning here destroys lab and its ChildProcess, so a lab that missed the deadline is not
  // left running.
  if (!ready) return std::nullopt;
  lab.ports = LabPorts(*ready);
  return lab;
}
