// The console dialer with data files that are not what they should be: a named pipe for the
// account, a hand-written settings.ini with the SMS password in the clear.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "store/account_store.h"
#include "store/dialer_settings.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

// The bound on a run's peak memory: 60 MiB, or 200 MiB where a sanitizer's own memory comes on
// top (still below what reading the 200 MB file whole would take).
constexpr long kPeakBoundKiB =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    200 * 1024;
#else
    // ru_maxrss counts KiB on Linux, so this is 61440. Holding the 200 MiB file of the last test
    // whole would need 204800.
    60 * 1024;
#endif

// Gives the bytes as they stand, whitespace and NULs included, so it serves settings, /proc files
// and core files alike. A file that cannot be opened reads as an empty string.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the same steps twice, ending ann's dialer with quit and bob's with SIGTERM. Opening a pipe
// for reading blocks while nobody writes to it, so a dialer that simply opened its account file
// would hang and fail the waits below.
TEST_F(EndToEnd, APipeForTheAccountIsRefusedAndQuitAndSigtermStillEndTheDialer) {
  StartLab();
  for (const bool bySignal : {false, true}) {
    const std::string name = bySignal ? "bob" : "ann";
    const std::filesystem::path account = root_ / name / "Sample.txt";
    // mkfifo needs the folder to be there. StartDialer later writes settings.ini into the same
    // folder, beside the pipe.
    std::filesystem::create_directories(account.parent_path());
    ASSERT_EQ(mkfifo(account.c_str(), 0600), 0);
    auto dialer = StartDialer(name);
    dialer->Send("account " + name + " pw 5551001");
    EXPECT_TRUE(dialer->ExpectPrefix("message The file " + account.string() + " is a named pipe"))
        << dialer->Transcript();
    // The wait above has already passed over the first message, so this one is met only by a
    // second message that signin itself causes.
    dialer->Send("signin");
    EXPECT_TRUE(dialer->ExpectPrefix("message The file " + account.string() + " is a named pipe"))
        << "signing in says why there is no account\n"
        << dialer->Transcript();
    dialer->Send("status");
    EXPECT_TRUE(dialer->ExpectPrefix("status ")) << "the dialer still answers\n"
                                                 << dialer->Transcript();
    if (bySignal) {
      dialer->Signal(SIGTERM);
      EXPECT_EQ(dialer->Wait(), 0) << dialer->Transcript();
    } else {
      EXPECT_EQ(dialer->Quit(), 0) << dialer->Transcript();
    }
    // lstat looks at the path without opening it, so the test cannot block on the pipe either. Had
    // the dialer put a regular file in its place, S_ISFIFO would be false.
    struct stat info {};
    ASSERT_EQ(lstat(account.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it is";
  }
}

TEST_F(EndToEnd, AClearSmsPasswordIsProtectedByTheNextSaveAndStillSendsSms) {
  StartLab();
  const std::filesystem::path folder = root_ / "ann";
  const std::filesystem::path settings = folder / "settings.ini";
  std::filesystem::create_directories(folder);
  {
    // The unnamed stream closes at the end of the statement, so the file is complete before its
    // mode is changed and the dialer reads it.
    std::ofstream(settings) << "[portal]\nHost=127.0.0.1:" << lab_->Port("portal")
                            << "\n[sms]\nHost=127.0.0.1:" << lab_->Port("web")
                            << "\nUser=labsms\nPassword=smspw\nSender=100\n[audio]\nDevice=none\n";
  }
  // Set outright, so that the umask of the test run does not decide whether others may read the
  // file.
  std::filesystem::permissions(settings, std::filesystem::perms(0644));
  const std::string errors = (root_ / "cli.stderr").string();
  {
    ChildProcess cli(CORVANE_CLI_PATH, {"--data-dir", folder.string()}, errors);
    EXPECT_TRUE(cli.WaitForPrefix(
        "message " + settings.string() + " holds a password and was open to other users", 10s));
    // Changing the volume is what makes the dialer save its settings; the password is rewritten as
    // part of that save.
    cli.Send("volume 40");
    EXPECT_TRUE(cli.WaitForPrefix("volume 40", 10s));
    cli.Send("quit");
    ASSERT_EQ(cli.Wait(10s), 0);
  }
  // Read only after the dialer has ended, when its save is done. The clear text must be gone, and
  // the stored value must start with the marker of the protected form.
  const std::string text = ReadText(settings);
  EXPECT_EQ(text.find("smspw"), std::string::npos) << text;
  EXPECT_NE(text.find("Password=!cvsb1!"), std::string::npos) << text;
  // The mask keeps the nine read, write and execute bits. An exact 0600 means the save also took
  // away the read rights that 0644 gave to group and others.
  EXPECT_EQ(std::filesystem::status(settings).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0600));

  // The lab's configuration has smspw as the SMS password, so "SMS Sent" shows that the protected
  // value read from the file still yields the right one.
  ChildProcess again(CORVANE_CLI_PATH, {"--data-dir", folder.string()}, errors);
  again.Send("account ann pw1 5551001");
  again.Send("signin");
  ASSERT_TRUE(again.WaitFor([](const std::string& l) { return l == "status Registered"; }, 10s));
  again.Send("sms 017111 protected");
  EXPECT_TRUE(again.WaitFor([](const std::string& l) { return l == "message SMS Sent"; }, 10s));
  again.Send("quit");
  EXPECT_EQ(again.Wait(10s), 0);
}

}  // namespace

namespace {

// The process's memory as a crash leaves it: corvane-cli signed in, then SIGABRT with the core
// size limit raised, in a folder of its own; the core file's bytes, or nothing when none came.
std::optional<std::string> CoreOfASignedInDialer(const std::filesystem::path& root,
                                                 const LabProcess& lab, const std::string& password,
                                                 const std::string& smsPassword,
                                                 bool coreDumpsAsked) {
  // Each run has its own folder, so a core left by one cannot be taken for the other's.
  const std::filesystem::path folder = root / (coreDumpsAsked ? "asked" : "default");
  const std::filesystem::path data = folder / "data";
  std::filesystem::create_directories(data);
  // Settings and account are saved from the test process, so the dialer gets both passwords from
  // its data folder and no account command carries one through its input.
  DialerSettings settings;
  settings.portalHost = "127.0.0.1:" + std::to_string(lab.Port("portal"));
  settings.audioDevice = "none";
  settings.smsServiceHost = "127.0.0.1:" + std::to_string(lab.Port("web"));
  settings.smsServiceUser = "labsms";
  settings.smsServicePassword = smsPassword;
  EXPECT_TRUE(settings.Save(data));
  EXPECT_TRUE(SaveAccount(data, {"", "core", password, "5551001"}));
  // In sh -c the first argument after the script is $0, here the folder, and the rest are "$@", so
  // no path needs quoting inside the script. The cd decides where a core named without a path
  // lands. Each exec keeps the process id, so the SIGABRT below reaches the dialer and not a shell
  // around it.
  ChildProcess cli("/bin/sh",
                   {"-c", "cd \"$0\" && ulimit -c unlimited && exec env \"$@\"", folder.string(),
                    std::string("CORVANE_CORE_DUMPS=") + (coreDumpsAsked ? "1" : "0"),
                    CORVANE_CLI_PATH, "--data-dir", data.string()});
  cli.Send("signin");
  EXPECT_TRUE(cli.WaitFor([](const std::string& l) { return l == "status Registered"; }, 10s));
  // The balance comes from the lab's account section. Waiting for it means the sign-in's data has
  // arrived before the memory is captured.
  EXPECT_TRUE(cli.WaitForPrefix("balance Balance : 10.00", 10s)) << "signed in and settled";
  cli.Signal(SIGABRT);
  EXPECT_EQ(cli.Wait(10s), -1) << "ended by the signal";
  const std::filesystem::path core = folder / "core";
  if (!std::filesystem::exists(core)) return std::nullopt;
  return ReadText(core);
}

// The default run must leave no core, and the run with CORVANE_CORE_DUMPS=1 must leave one. The
// second also gives the first its meaning: it shows that this machine does write a core under the
// same limit and folder.
TEST_F(EndToEnd, ACrashOfASignedInDialerLeavesNoCoreAndOneAskedForHoldsNoPassword) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer turns core files off and maps terabytes of shadow memory";
#endif
  // The kernel ends the value with a newline, hence "core\n". With another pattern the helper
  // would look for the core in the wrong place, and the absence of one would prove nothing.
  if (ReadText("/proc/sys/kernel/core_pattern") != "core\n") {
    GTEST_SKIP() << "the kernel hands cores to a program here, not to a file named core";
  }
  // Distinctive strings, so that a match in the core means a copy of the password and not a chance
  // run of bytes. The account password is also given to the lab, or sign-in would fail; the SMS
  // one need not match the lab's, as no SMS is sent.
  const std::string password = "Kx7-core-secret-9Qw";
  const std::string smsPassword = "Sms-core-secret-4Zt";
  StartLab("[account core]\npassword = " + password + "\ncallerid = 5551001\nbalance = 10.00\n");
  EXPECT_EQ(CoreOfASignedInDialer(root_, *lab_, password, smsPassword, false), std::nullopt)
      << "the dialer is not dumpable while it holds the passwords";
  const std::optional<std::string> core =
      CoreOfASignedInDialer(root_, *lab_, password, smsPassword, true);
  ASSERT_TRUE(core) << "CORVANE_CORE_DUMPS=1 lets the developer have the core";
  // Text known to be in the dialer's memory has to be found first. Without this, the two searches
  // below would also pass on an empty core.
  EXPECT_NE(core->find("Corvane lab operator"), std::string::npos)
      << "the core holds the dialer's memory (the footer the lab sent)";
  EXPECT_EQ(core->find(password), std::string::npos) << "the account's password is not in it";
  EXPECT_EQ(core->find(smsPassword), std::string::npos) << "nor the SMS service's";
}

// The dialer must refuse the file without reading it whole: the message shows the refusal, and the
// peak memory shows how it was reached.
TEST_F(EndToEnd, AnAccountFileOf200MegabytesIsRefusedByNameWithinSixtyMebibytes) {
  StartLab();
  const std::filesystem::path folder = root_ / "ann";
  std::filesystem::create_directories(folder);
  const std::filesystem::path account = folder / "Sample.txt";
  std::ofstream(account).close();
  // Growing an empty file fills it with zero bytes that most Linux file systems do not store, so
  // this is quick. 200 << 20 is 209715200 bytes.
  std::filesystem::resize_file(account, uintmax_t{200} << 20);
  // The folder has no settings.ini to say Device=none, so the command line turns the sound card
  // off.
  ChildProcess cli(CORVANE_CLI_PATH, {"--data-dir", folder.string(), "--audio", "none"});
  cli.Send("signin");
  EXPECT_TRUE(
      cli.WaitForPrefix("message " + account.string() + " does not hold one account record", 10s));
  cli.Send("quit");
  ASSERT_EQ(cli.Wait(10s), 0);
  // Checked after the process has ended, so the peak covers its whole run, start and shutdown
  // included.
  EXPECT_LT(cli.Usage().ru_maxrss, kPeakBoundKiB) << "peak in KiB";
  EXPECT_EQ(std::filesystem::file_size(account), uintmax_t{200} << 20) << "left as it is";
}

}  // namespace
