#include "store/password_vault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "store/data_folder.h"
#include "store/durable_file.h"

namespace {

constexpr std::string_view kMark(kProtectedPasswordMark);

struct KeyLoad {
  std::optional<SecretKey> key;
  bool missing = false;
  std::string message;
};

KeyLoad LoadKey(const std::filesystem::path& keyFile) {
  const DataFileOpen opened = OpenDataFile(keyFile, O_RDONLY);
  if (opened.missing) {
    return {std::nullopt, true,
            "Cannot open the password key " + keyFile.string() + ": " + std::strerror(ENOENT)};
  }
  if (!opened.fd.Valid()) return {std::nullopt, false, opened.message};
  const int fd = opened.fd.Get();
  KeyLoad load;
  struct stat info {};
  SecretKey key{};
  if (fstat(fd, &info) != 0) {
    load.message =
        "Cannot examine the password key " + keyFile.string() + ": " + std::strerror(errno);
  } else if ((info.st_mode & 077) != 0) {
    load.message = "The password key " + keyFile.string() + " may be read by other users";
  } else if (info.st_size != static_cast<off_t>(key.size()) ||
             read(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    load.message = "The password key " + keyFile.string() + " is damaged";
  } else {
    load.key = key;
  }
  return load;
}

// Writes a fresh key beside keyFile and links it into place, so that a key already there,
// perhaps made by another process a moment ago, is kept.
KeyLoad CreateKey(const std::filesystem::path& keyFile) {
  const std::optional<SecretKey> key = GenerateSecretKey();
  if (!key) return {std::nullopt, false, "The encryption library cannot start"};
  std::string temporary = keyFile.string() + ".tmp-XXXXXX";
  // mkostemp gives mode 0600, which LoadKey demands later, and staying in the same folder lets
  // link work, as it cannot cross file systems.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return {std::nullopt, false,
            "Cannot create the password key " + keyFile.string() + ": " + std::strerror(errno)};
  }
  const bool written =
      write(fd, key->data(), key->size()) == static_cast<ssize_t>(key->size()) && fsync(fd) == 0;
  close(fd);
  // link fails with EEXIST where rename would overwrite; its errno is saved before unlink can
  // change it.
  const bool linked = written && link(temporary.c_str(), keyFile.c_str()) == 0;
  const int linkError = errno;
  unlink(temporary.c_str());
  if (linked) {
    const int folder = open(keyFile.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
    return {key, false, {}};
  }
  // Another process made the key first: use that one, or passwords sealed under ours could not be
  // opened.
  if (written && linkError == EEXIST) return LoadKey(keyFile);
  return {std::nullopt, false,
          "Cannot create the password key " + keyFile.string() + ": " +
              std::strerror(written ? linkError : EIO)};
}

}  // namespace

std::string PasswordLengthProblem(std::string_view password) {
  if (password.size() <= kMaxProtectedPasswordLength) return {};
  return "Password is longer than " + std::to_string(kMaxProtectedPasswordLength) + " characters";
}

PasswordVault::PasswordVault(std::filesystem::path folder)
    : keyFile_(std::move(folder) / kPasswordKeyFileName) {}

bool PasswordVault::IsProtected(std::string_view field) {
  return field.starts_with(kMark);
}

ProtectedPassword PasswordVault::Protect(std::string_view clear) const {
  if (clear.empty()) return {StoreResult::Success(), {}};
  if (const std::string problem = PasswordLengthProblem(clear); !problem.empty()) {
    return {StoreResult::Failure(problem), {}};
  }
  KeyLoad load = LoadKey(keyFile_);
  // Only an absent file leads to a new key; a refused one may still be needed for passwords
  // already stored.
  if (load.missing) load = CreateKey(keyFile_);
  if (!load.key) return {StoreResult::Failure(load.message), {}};
  const std::optional<std::string> sealed = SealToBase64(*load.key, clear);
  if (!sealed) return {StoreResult::Failure("The encryption library cannot start"), {}};
  return {StoreResult::Success(), std::string(kMark) + *sealed};
}

RevealedPassword PasswordVault::Reveal(std::string_view field) const {
  if (!IsProtected(field)) return {std::string(field), false, {}};
  const KeyLoad load = LoadKey(keyFile_);
  if (!load.key) return {{}, true, "The stored password cannot be read: " + load.message};
  std::optional<std::string> clear = OpenFromBase64(*load.key, field.substr(kMark.size()));
  if (!clear) {
    return {{}, true, "The stored password cannot be read: it is damaged or was saved elsewhere"};
  }
  // Moving wipes what the opened box left behind.
  return {WipedString(std::move(*clear)), false, {}};
}
