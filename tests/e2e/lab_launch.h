// Starting corvane-lab as a child process for tests and benchmarks: the lab reads FOLDER/lab.ini,
// logs to FOLDER/lab.log (its standard error to FOLDER/lab.stderr), and announces its ports on
// one "lab-ready portal=N web=N tcp=N udp=N test=N" line, which LaunchLab waits for.
//
// Threads: any one thread. Ownership: the caller owns the lab's process; destroying it ends
// the lab.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/child_process.h"

struct LaunchedLab {
  std::unique_ptr<ChildProcess> process;
  // By name: "portal", "web", "tcp", "udp", "test".
  std::map<std::string, int> ports;
};

// The ports named by the words after "lab-ready" on the lab's first line.
std::map<std::string, int> LabPorts(std::string_view readyLine);

// Starts the lab at program on FOLDER/lab.ini with extraArgs; nothing when it has not
// announced itself within 10 s.
std::optional<LaunchedLab> LaunchLab(const std::string& program,
                                     const std::filesystem::path& folder,
                                     const std::vector<std::string>& extraArgs = {});
