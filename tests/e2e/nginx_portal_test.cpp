// The console dialer signs in through a portal that is a real web server nobody here wrote:
// Debian's nginx serving the settings document (closing tags after text values only) and the
// balance reply as static files, with the lab's relays and soft-switch behind them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "provisioning/relay_wrapping.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

constexpr char kRelayKey[] = "NginxKey42";

std::optional<std::filesystem::path> FindNginx() {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    const std::filesystem::path candidate =
        std::filesystem::path(path.substr(at, end - at)) / "nginx";
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::nullopt;
}

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

bool Answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return connected;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// nginx on a free loopback port with a configuration, prefix, logs and temporary folders of
// its own under folder, serving the files of folder/www. It runs in the foreground, as the
// test's child, and stops (workers included) when this object goes.
class Nginx {
 public:
  Nginx(const std::filesystem::path& program, const std::filesystem::path& folder)
      : folder_(folder) {
    // Started as root, the workers run as nobody: they must be able to reach and read the
    // files (the folders above are only passed through, 0711).
    std::filesystem::permissions(folder.parent_path(), std::filesystem::perms(0711));
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(folder / "www", std::filesystem::perms(0755));
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
      port_ = FreeLoopbackPort();
      WriteConfig();
      process_ =
          std::make_unique<ChildProcess>(program.string(),
                                         std::vector<std::string>{"-p", folder.string() + "/", "-c",
                                                                  (folder / "nginx.conf").string()},
                                         (folder / "nginx.stderr").string());
      for (int i = 0; i < 200 && !running_; ++i) {
        running_ = Answers(port_);
        if (!running_) std::this_thread::sleep_for(50ms);
      }
      if (!running_) Stop();  // the port was taken meanwhile, say: try another
    }
  }
  ~Nginx() { Stop(); }

  bool Running() const { return running_; }
  // Waits, with a generous bound, for the access log to hold text.
  bool Logged(const std::string& text) const {
    for (int i = 0; i < 600; ++i) {
      if (ReadAll(folder_ / "access.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  int Port() const { return port_; }
  std::string Log() const {
    return ReadAll(folder_ / "nginx.stderr") + ReadAll(folder_ / "error.log") +
           ReadAll(folder_ / "access.log");
  }

 private:
  void WriteConfig() {
    const std::string f = folder_.string();
    std::ofstream conf(folder_ / "nginx.conf");
    conf << "daemon off;\nworker_processes 1;\npid " << f << "/nginx.pid;\nerror_log " << f
         << "/error.log;\n"
         << (geteuid() == 0 ? "user nobody nogroup;\n" : "")
         << "events { worker_connections 32; }\n"
         << "http {\n  access_log " << f << "/access.log;\n"
         << "  client_body_temp_path " << f << "/body;\n  proxy_temp_path " << f << "/proxy;\n"
         << "  fastcgi_temp_path " << f << "/fastcgi;\n  uwsgi_temp_path " << f << "/uwsgi;\n"
         << "  scgi_temp_path " << f << "/scgi;\n"
         << "  types { }\n  default_type text/html;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << f
         << "/www;\n  }\n}\n";
  }
  void Stop() {
    if (!process_) return;
    process_->Signal(SIGTERM);  // a fast shutdown: the master ends its workers, then itself
    process_->Wait(10s);
    process_.reset();
  }

  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
  bool running_ = false;
};

TEST_F(EndToEnd, SignsInThroughNginxServingTheSettingsAndTheBalanceAsFiles) {
  const auto nginx = FindNginx();
  ASSERT_TRUE(nginx) << "nginx is not installed (scripts/install-deps installs nginx-light)";
  StartLab(std::string("\n[portal]\nVPN_SEC = ") + kRelayKey + "\n");

  const auto folder = root_ / "nginx";
  std::filesystem::create_directories(folder / "www");
  // Written by hand as an operator's portal would, closing tags after text values only.
  const std::string document =
      "<STATUS>1:Welcome</STATUS><TRYTCP>0<TCPPORT>" + std::to_string(lab_->Port("tcp")) +
      "<UDPPORT>" + std::to_string(lab_->Port("udp")) + ":" + std::to_string(lab_->Port("test")) +
      "<VPN_PRE>6<VPN_SEC>" + kRelayKey +
      "</VPN_SEC><VPN1>127.0.0.1</VPN1><VPN2>127.0.0.2</VPN2><VPN3>127.0.0.3</VPN3>"
      "<VPNTIMEOUT>2:1:1<SIP>lab</SIP><NETWORKTIMEOUT>10<RTPBUNDLE>200<RTPPADDING>0"
      "<PINGTIME>30<BALANCEPRE>Balance=</BALANCEPRE><BALANCEPOST>&</BALANCEPOST>"
      "<BALANCEURL>http://127.0.0.1:{nginx}/balance.txt?user=REPLACE</BALANCEURL>"
      "<SMSURL></SMSURL><ADDCALLTIME>0<USERPHONE>0<PINTYPE>0"
      "<DIALERNAME>Nginx Portal</DIALERNAME><FOOTER>served by nginx</FOOTER>"
      "<TEMPSTATUSTIMEOUT>0";
  // The balance reply: the figure after its marker, and nothing after the figure.
  std::ofstream(folder / "www" / "balance.txt") << "Balance=12.50";

  Nginx server(*nginx, folder);
  ASSERT_TRUE(server.Running()) << server.Log();
  std::string withPort = document;
  withPort.replace(withPort.find("{nginx}"), 7, std::to_string(server.Port()));
  const FixedBuffer body = XorScramble(
      FixedBuffer(withPort.data(), static_cast<int>(withPort.size())), FixedBuffer("J27M"));
  {
    std::ofstream settings(folder / "www" / "ssettings.php", std::ios::binary);
    settings.write(body.Ptr(), body.Length());
  }
  std::filesystem::permissions(folder / "www" / "ssettings.php", std::filesystem::perms(0644));
  std::filesystem::permissions(folder / "www" / "balance.txt", std::filesystem::perms(0644));

  auto ann = StartDialer(
      "ann", {},
      "[portal]\nHost=127.0.0.1:" + std::to_string(server.Port()) + "\n[audio]\nDevice=none\n");
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript() << server.Log();
  EXPECT_TRUE(ann->Expect("balance Balance : 12.50")) << ann->Transcript() << server.Log();
  // nginx logs a request once it has sent the reply, which the dialer may have shown already.
  EXPECT_TRUE(server.Logged("\"GET /ssettings.php?oc=")) << server.Log();
  EXPECT_TRUE(server.Logged("\"GET /balance.txt?user=ann HTTP/1.0\" 200")) << server.Log();
  EXPECT_EQ(ann->Quit(), 0);
}

}  // namespace
