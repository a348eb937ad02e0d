// SPDX-License-Identifier: GPL-3.0-or-later
// For tests only: the HMRC emulator (tests/hmrc/emulator.py) run as a child
// process on a free loopback port, a private settings and data directory
// pointing at it, and the browser's part of the sign-in played against it.
// Used by the hmrc/ and torvmtd tests and by the VAT screens' tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hmrc/connection.h"
#include "hmrc/http.h"
#include "hmrc/private_files.h"
#include "hmrc/settings.h"
#include "hmrc/sign_in.h"

extern char** environ;

namespace torv::hmrc::testing {

// The emulator's own application (it accepts no other).
inline constexpr const char* kClientId = "torv-test-client";
inline constexpr const char* kClientSecret = "torv-test-secret-0f3c9a";
// The emulator's today in these tests: quarters up to 26A4 have ended.
inline constexpr const char* kToday = "2027-01-04";

inline bool python_missing() { return std::system("python3 -c '' >/dev/null 2>&1") != 0; }

// A directory under /tmp removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/torv_hmrc_XXXXXX";
    path_ = ::mkdtemp(name) ? name : "";
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class EmulatorProcess {
 public:
  // Starts the emulator of the source tree `source_dir`; `extra` are more of
  // its options (e.g. --token-lifetime 5). It ends by itself after 300 s.
  explicit EmulatorProcess(const std::string& source_dir, std::vector<std::string> extra = {}) {
    const std::string port_file = dir_.file("port");
    std::vector<std::string> args = {"python3", source_dir + "/tests/hmrc/emulator.py", "--port-file", port_file,
                                     "--lifetime", "300", "--today", kToday};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    if (pid_ == 0) {
      why_ = "python3 could not be started";
      return;
    }
    for (int i = 0; i < 400 && port_ == 0; ++i) {
      std::ifstream in(port_file);
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (port_ == 0) why_ = "the emulator did not start within 10 s";
  }
  ~EmulatorProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  bool ok() const { return port_ != 0; }
  const std::string& why() const { return why_; }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A request to the emulator itself (its controls, its validator).
  HttpResponse send(const std::string& method, const std::string& path, Headers headers = {},
                    const std::string& body = "") const {
    HttpRequest r;
    r.method = method;
    r.url = base() + path;
    r.headers = std::move(headers);
    r.body = body;
    CurlTransport t(30);
    return t.send(r);
  }

 private:
  ScratchDir dir_;
  pid_t pid_ = 0;
  int port_ = 0;
  std::string why_;
};

// A user's settings (0600) and data directory pointing at the emulator.
struct Sandbox {
  ScratchDir dir;
  Places places;
  Settings settings;
  explicit Sandbox(const EmulatorProcess& emu) {
    places.config_file = dir.file("config/torvalen/hmrc.conf");
    places.data_dir = dir.file("data/torvalen");
    settings.client_id = kClientId;
    settings.client_secret = kClientSecret;
    settings.api_base = emu.base();
    settings.auth_base = emu.base();
    settings.redirect_port = 0;
    (void)write_private_file(places.config_file, "client_id = " + settings.client_id +
                                                     "\nclient_secret = " + settings.client_secret +
                                                     "\napi_base = " + emu.base() + "\nauth_base = " + emu.base() +
                                                     "\nredirect_port = 0\n");
  }
};

// The browser's part: fetches the sign-in page, which answers with a
// redirect, and follows it to the listener. Returns "" or what went wrong.
inline std::string follow_sign_in_page(const std::string& url) {
  CurlTransport t(30);
  HttpRequest page;
  page.url = url;
  const HttpResponse a = t.send(page);
  const std::string to = a.header("location");
  if (a.status != 303 || to.empty()) return "the sign-in page answered " + std::to_string(a.status) + " " + a.body;
  HttpRequest back;
  back.url = to;
  const HttpResponse b = t.send(back);
  return b.status == 200 ? "" : "the listener answered " + std::to_string(b.status);
}

// Signs `c` in through the emulator; the tokens are kept. "" or why not.
inline std::string sign_in_through_emulator(Connection& c, const std::string& scopes = "read:vat write:vat") {
  SignInOptions o;
  o.scopes = scopes;
  o.timeout_seconds = 20;
  std::string browser;
  o.open = [&](const std::string& url) { browser = follow_sign_in_page(url); };
  const ApiError e = sign_in(c, o);
  if (!browser.empty()) return browser;
  return e.failed() ? e.message : "";
}

}  // namespace torv::hmrc::testing
