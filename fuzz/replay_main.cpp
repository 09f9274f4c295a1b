// The driver that runs a fuzz target without libFuzzer, so that every ordinary build and test
// run exercises it: first over each seed of the corpus folders named on the command line,
// then over a fixed number of pseudo-random mutations of those seeds. The generator's seed is
// fixed, so a run is the same on every machine, and a failure names the input that caused it;
// --write-input K FILE saves input K (seeds first, then mutations) for a debugger or libFuzzer;
// --verbose names each input before it runs, for failures that end the process before the
// driver can say which input it was on (UndefinedBehaviorSanitizer's reports under gcc).
//
//   fuzz_<name> [--mutations N] [--seed S] [--verbose] [--write-input K FILE] CORPUS_DIR_OR_FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Being weak, this is a null address when no sanitizer runtime is linked in, so it has to be
// tested before it is called.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Input = std::vector<uint8_t>;

// Caps mutated inputs only; a larger seed still runs at its full length.
constexpr size_t kMaxInputSize = 1 << 16;

// Written before each run so that a failure can be reported without formatting anything.
char currentLabel[512] = "no input yet\n";

// Runs inside signal handlers, where stdio could deadlock or corrupt its buffers, so it only calls
// write on text prepared beforehand. The result of write is stored merely to satisfy warnings
// about ignoring it.
void ReportCurrentInput() {
  static constexpr char kHead[] = "fuzz replay: failed on ";
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, kHead, sizeof(kHead) - 1);
  ignored = write(STDERR_FILENO, currentLabel, std::strlen(currentLabel));
}

void OnFatalSignal(int signal) {
  ReportCurrentInput();
  ::signal(signal, SIG_DFL);
  // With the default action restored, raising the signal again ends the process with its original
  // status; otherwise this handler would be entered again.
  raise(signal);
}

// Gives nullopt only when the file cannot be opened; an empty file is a valid input of zero bytes.
std::optional<Input> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Seed {
  std::string name;
  Input bytes;
};

// Takes the regular files directly inside a folder, without descending into subfolders, or else
// treats the path as one file. A missing path gives false, either through the error code or when
// ReadFile fails.
bool CollectSeeds(const std::filesystem::path& place, std::vector<Seed>& seeds) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(place, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory order is unspecified, and both the input numbers and the mutations depend on the
    // order of the seeds.
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(place);
  }
  if (error) return false;
  for (const auto& file : files) {
    std::optional<Input> bytes = ReadFile(file);
    if (!bytes) return false;
    seeds.push_back({file.string(), std::move(*bytes)});
  }
  return true;
}

// Byte values that parsers treat specially: separators, brackets, line ends, limits.
constexpr uint8_t kInterestingBytes[] = {0,    1,    '0',  '9',  ':', '[', ']', '<',  '>',
                                         '#',  '=',  '%',  '&',  '?', '/', '.', '\r', '\n',
                                         0x1A, 0x7F, 0x80, 0xFF, 10,  20,  250};
constexpr uint16_t kInterestingWords[] = {0,    1,    10,    255,    256,   1000,
                                          1001, 9999, 10000, 0x7FFF, 0xFFFF};

// Results repeat across machines because the output of mt19937_64 is fixed by the standard and is
// reduced with a plain modulo, not with a library distribution whose algorithm may vary. Each
// mutation depends on all draws before it, so one can be reproduced only by making the earlier
// ones first.
class Mutator {
 public:
  explicit Mutator(uint64_t seed) : random_(seed) {}

  // Applies one to four steps to a copy of a random seed. The list must not be empty, since
  // Below(0) gives 0 and seeds[0] would then be out of range.
  Input Mutate(const std::vector<Seed>& seeds) {
    Input input = seeds[Below(seeds.size())].bytes;
    const size_t steps = 1 + Below(4);
    for (size_t i = 0; i < steps; ++i) Step(input, seeds);
    // Cut only after the last step: one step can double the input, so it may exceed the limit in
    // between.
    if (input.size() > kMaxInputSize) input.resize(kMaxInputSize);
    return input;
  }

 private:
  size_t Below(size_t limit) { return limit == 0 ? 0 : static_cast<size_t>(random_() % limit); }

  // Picks one of nine edits with equal chance. Edits that need existing bytes leave an input that
  // is too short unchanged, while inserting random bytes or another seed's tail can make an empty
  // one grow.
  void Step(Input& input, const std::vector<Seed>& seeds) {
    const size_t size = input.size();
    switch (Below(9)) {
      case 0:
        // The right side of an assignment is evaluated first, so the bit is drawn before the
        // position and the order of draws does not vary between compilers.
        if (size > 0) input[Below(size)] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      case 1:
        if (size > 0) input[Below(size)] = static_cast<uint8_t>(random_());
        break;
      case 2:
        if (size > 0) input[Below(size)] = kInterestingBytes[Below(std::size(kInterestingBytes))];
        break;
      case 3: {
        const size_t count = 1 + Below(8);
        // The extra 1 allows the position just past the last byte, which appends.
        const size_t at = Below(size + 1);
        Input bytes(count);
        for (auto& b : bytes) b = static_cast<uint8_t>(random_());
        input.insert(input.begin() + static_cast<ptrdiff_t>(at), bytes.begin(), bytes.end());
        break;
      }
      case 4:
        if (size > 0) {
          const size_t at = Below(size);
          // Stays within the input: with size 20 and at 18, the smaller of 2 and 16 is 2, so one
          // or two bytes are erased.
          const size_t count = 1 + Below(std::min<size_t>(size - at, 16));
          input.erase(input.begin() + static_cast<ptrdiff_t>(at),
                      input.begin() + static_cast<ptrdiff_t>(at + count));
        }
        break;
      case 5:
        if (size > 0) {
          const size_t from = Below(size);
          const size_t count = 1 + Below(size - from);
          // The piece is copied out first because a vector may not insert a range of its own
          // elements.
          const Input piece(input.begin() + static_cast<ptrdiff_t>(from),
                            input.begin() + static_cast<ptrdiff_t>(from + count));
          const size_t at = Below(size + 1);
          input.insert(input.begin() + static_cast<ptrdiff_t>(at), piece.begin(), piece.end());
        }
        break;
      case 6: {
        // Joins a prefix of this input to a tail of a seed, possibly the one it started from.
        // Either part may be empty, and the seed itself is not changed.
        const Input& other = seeds[Below(seeds.size())].bytes;
        const size_t keep = Below(size + 1);
        const size_t from = Below(other.size() + 1);
        input.resize(keep);
        input.insert(input.end(), other.begin() + static_cast<ptrdiff_t>(from), other.end());
        break;
      }
      case 7:
        input.resize(Below(size + 1));
        break;
      case 8:
        if (size >= 2) {
          const uint16_t word = kInterestingWords[Below(std::size(kInterestingWords))];
          // Leaves room for two bytes: with size 2 the only position is 0. The high byte goes
          // first, so 1000 is written as 03 E8.
          const size_t at = Below(size - 1);
          input[at] = static_cast<uint8_t>(word >> 8);
          input[at + 1] = static_cast<uint8_t>(word);
        }
        break;
    }
  }

  std::mt19937_64 random_;
};

void Run(const Input& input, const std::string& label, bool verbose) {
  // The label must be in place before the target runs, as the failure handlers only read it. A
  // label too long for the buffer is cut, still with a terminating zero.
  std::snprintf(currentLabel, sizeof(currentLabel), "%s (%zu bytes)\n", label.c_str(),
                input.size());
  if (verbose) std::fputs(currentLabel, stderr);
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--mutations N] [--seed S] [--verbose] [--write-input K FILE] "
               "CORPUS_DIR_OR_FILE...\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mutations = 2000;
  uint64_t seed = 0x636f7276616e65;
  std::optional<size_t> inputToWrite;
  std::string writePath;
  bool verbose = false;
  std::vector<Seed> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option whose value is absent fails this test and ends in the usage message through the
    // "--" case below.
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && i + 1 < argc) {
      // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so 0x10 is 16 and
      // 010 is 8.
      seed = std::strtoull(argv[++i], nullptr, 0);
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--write-input" && i + 2 < argc) {
      inputToWrite = std::strtoull(argv[++i], nullptr, 10);
      writePath = argv[++i];
    } else if (arg.starts_with("--")) {
      return Usage(argv[0]);
    } else if (!CollectSeeds(arg, seeds)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], arg.c_str());
      return 2;
    }
  }
  // Without paths, or with only empty folders, one empty input still runs and gives Mutate a seed
  // to start from.
  if (seeds.empty()) seeds.push_back({"the empty input", {}});

  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(ReportCurrentInput);
  for (int fatal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(fatal, OnFatalSignal);

  Mutator mutator(seed);
  const size_t total = seeds.size() + mutations;
  for (size_t k = 0; k < total; ++k) {
    const bool isSeed = k < seeds.size();
    const Input input = isSeed ? seeds[k].bytes : mutator.Mutate(seeds);
    if (inputToWrite) {
      // Skipped inputs are still generated so that the generator advances as in a full run. With 3
      // seeds and K = 5, mutations 3 and 4 are made and dropped, and 5 is the same input a normal
      // run would use, given the same seeds and generator seed.
      if (k != *inputToWrite) continue;
      std::ofstream out(writePath, std::ios::binary);
      out.write(reinterpret_cast<const char*>(input.data()),
                static_cast<std::streamsize>(input.size()));
      return out ? 0 : 1;
    }
    Run(input,
        "input " + std::to_string(k) + ": " +
            (isSeed ? "seed " + seeds[k].name : "mutation " + std::to_string(k)),
        verbose);
  }
  // Reached only when K is not below the number of seeds plus mutations, since a match returns
  // from inside the loop.
  if (inputToWrite) {
    std::fprintf(stderr, "%s: there is no input %zu\n", argv[0], *inputToWrite);
    return 2;
  }
  // Run reports no result, so getting here means that no input ended the process.
  std::printf("%zu seeds and %zu mutations passed\n", seeds.size(), mutations);
  return 0;
}
