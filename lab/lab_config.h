// Lab configuration: the accounts, test numbers, timings and portal settings of corvane-lab,
// read from an INI-like text (sections, key = value, '#' comments; see lab/README.md).
//
// ParseLabConfig is pure: text in, LabConfig out. Money is kept as a whole number of
// ten-thousandths of the currency unit so that rates and balances add up exactly.
//
// Threads: plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int64_t kMoneyScale = 10000;

struct LabAccount {
  std::string user;
  std::string password;
  std::string callerId;
  int64_t balance = 0;  // ten-thousandths
};

struct TestNumbers {
  std::string echo = "9000";
  std::string announcement = "9001";
  std::string busy = "9002";
  std::string notFound = "9003";
  std::string noBalance = "9004";
  std::string noAnswer = "9005";
};

struct LabTimings {
  int ringMs = 1000;          // echo and announcement numbers ring this long before answering
  int refuseMs = 300;         // busy, not found, no balance: call progress this long, then the end
  int noAnswerMs = 4000;      // the no-answer number rings this long
  int ringTimeoutMs = 30000;  // a call to a user that nobody answers
};

struct LabPorts {
  int portal = 0;
  int web = 0;
  int tcp = 0;
  int udp = 0;
  int test = 0;
};

struct LabConfig {
  std::string portalKey = "J27M";
  uint32_t operatorCode = 0;  // 0: every operator code is served
  std::string prefixSource;   // empty: the shared default
  std::string statusMessage = "Welcome";
  int64_t ratePerMinute = 1000;  // 0.10 per started minute
  std::string announcementFile;  // raw 10-byte coded frames
  std::string announcementWav;   // a sound file, coded at start-up; wins over announcementFile
  std::string smsUser;
  std::string smsPassword;
  std::string logPath;  // empty: standard error
  TestNumbers numbers;
  LabTimings timings;
  // Settings handed out by the portal on top of, or in place of, the lab's defaults, in file
  // order. The value "(absent)" leaves a key out of the document.
  std::vector<std::pair<std::string, std::string>> portalSettings;
  std::vector<LabAccount> accounts;
};

// Fills config from text; on a fault returns false with a message naming the line.
bool ParseLabConfig(std::string_view text, LabConfig& config, std::string& error);

// "12.5" → 125000; at most four decimals, an optional leading '-'.
std::optional<int64_t> ParseMoney(std::string_view text);
// 125000 → "12.50": two decimals at least, more only when they are not zero.
std::string FormatMoney(int64_t amount);
