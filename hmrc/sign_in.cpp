// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/sign_in.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "hmrc/private_files.h"
#include "hmrc/tokens.h"

extern char** environ;

namespace torv::hmrc {

namespace {

std::string base64url(const unsigned char* b, std::size_t n) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < n; i += 3) {
    const unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (n - i == 1) {
    const unsigned v = b[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
  } else if (n - i == 2) {
    const unsigned v = (b[i] << 16) | (b[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace

std::string random_urlsafe(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return base64url(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string pkce_challenge(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest, sizeof digest);
}

Pkce make_pkce() {
  Pkce p;
  p.verifier = random_urlsafe(48);  // 64 characters
  p.challenge = pkce_challenge(p.verifier);
  return p;
}

std::string authorize_url(const Settings& s, const std::string& scopes, const std::string& redirect_uri,
                          const std::string& state, const std::string& code_challenge) {
  return s.auth_base + "/oauth/authorize?" +
         form_encode({{"response_type", "code"},
                      {"client_id", s.client_id},
                      {"scope", scopes},
                      {"redirect_uri", redirect_uri},
                      {"state", state},
                      {"code_challenge", code_challenge},
                      {"code_challenge_method", "S256"}});
}

struct RedirectListener::State {
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  std::mutex m;
  std::condition_variable cv;
  bool answered = false;
  std::string code, state, error, error_description;
};

namespace {

MHD_Result reply(MHD_Connection* connection, unsigned status, const std::string& text) {
  const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>TORVALEN</title></head>"
                           "<body><p>" + text + "</p></body></html>\n";
  MHD_Response* r = MHD_create_response_from_buffer(page.size(), const_cast<char*>(page.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(r, "Content-Type", "text/html; charset=utf-8");
  MHD_add_response_header(r, "Cache-Control", "no-store");
  const MHD_Result ok = MHD_queue_response(connection, status, r);
  MHD_destroy_response(r);
  return ok;
}

std::string arg(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, name);
  return v ? v : "";
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                      const char*, const char*, size_t*, void**) {
  auto* s = static_cast<RedirectListener::State*>(cls);
  if (std::strcmp(method, "GET") != 0 || std::strcmp(url, "/") != 0)
    return reply(connection, MHD_HTTP_NOT_FOUND, "Not here.");
  {
    std::lock_guard<std::mutex> lock(s->m);
    if (s->answered) return reply(connection, MHD_HTTP_GONE, "This sign-in has already been answered.");
    s->answered = true;
    s->code = arg(connection, "code");
    s->state = arg(connection, "state");
    s->error = arg(connection, "error");
    s->error_description = arg(connection, "error_description");
  }
  s->cv.notify_all();
  return reply(connection, MHD_HTTP_OK,
               "The sign-in to HMRC has reached TORVALEN. You can close this page and go back to the terminal.");
}

// Only the machine itself may answer.
MHD_Result only_loopback(void*, const sockaddr* addr, socklen_t) {
  if (addr->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr) >> 24) == 127 ? MHD_YES : MHD_NO;
  return MHD_NO;
}

}  // namespace

RedirectListener::RedirectListener() : s_(std::make_unique<State>()) {}

RedirectListener::~RedirectListener() {
  if (s_->daemon) MHD_stop_daemon(s_->daemon);
}

int RedirectListener::port() const { return s_->port; }

std::string RedirectListener::start(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  s_->daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD, static_cast<uint16_t>(port),
                                only_loopback, nullptr, on_request, s_.get(), MHD_OPTION_SOCK_ADDR, &addr,
                                MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_END);
  if (!s_->daemon)
    return "cannot listen on 127.0.0.1:" + std::to_string(port) + " for HMRC's redirect (is the port taken?)";
  const MHD_DaemonInfo* info = MHD_get_daemon_info(s_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  s_->port = info ? info->port : port;
  return "";
}

RedirectListener::Answer RedirectListener::wait(const std::string& state, int timeout_seconds,
                                                const std::function<bool()>& cancel) {
  Answer a;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  std::unique_lock<std::mutex> lock(s_->m);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const auto until = cancel ? std::min(deadline, now + std::chrono::milliseconds(200)) : deadline;
    if (s_->cv.wait_until(lock, until, [&] { return s_->answered; })) break;
    if (cancel) {
      // Asked without the lock: the listener's thread may answer meanwhile.
      lock.unlock();
      const bool stop = cancel();
      lock.lock();
      if (stop && !s_->answered) {
        a.cancelled = true;
        a.error = "the sign-in was cancelled.";
        return a;
      }
    }
  }
  if (!s_->answered) {
    a.error = "no answer from the sign-in page within " + std::to_string(timeout_seconds / 60) +
              " minutes: run torvmtd login again.";
    return a;
  }
  if (!s_->error.empty()) {
    a.error = s_->error == "access_denied" ? "the sign-in was refused in the browser: run torvmtd login again."
                                           : "HMRC's sign-in page answered " + s_->error + ": run torvmtd login again.";
  } else if (s_->state != state) {
    a.error = "the answer to the sign-in did not carry this sign-in's state (another page answered): run torvmtd "
              "login again.";
  } else if (s_->code.empty()) {
    a.error = "the sign-in page gave no code: run torvmtd login again.";
  } else {
    a.code = s_->code;
  }
  return a;
}

void open_in_browser(const std::string& url) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ) == 0) {
    // xdg-open hands over to the browser and ends soon; it is reaped then
    // or, if still running, by init when this program ends.
    int status = 0;
    for (int i = 0; i < 20 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(50000);
  }
  posix_spawn_file_actions_destroy(&fa);
}

ApiError sign_in(Connection& connection, const SignInOptions& o) {
  ApiError e;
  RedirectListener listener;
  if (const std::string why = listener.start(connection.settings().redirect_port); !why.empty()) {
    e.kind = Failure::settings;
    e.message = why + "; redirect_port in hmrc.conf chooses another (it must match the redirect URI of the "
                      "Developer Hub application).";
    return e;
  }
  // A new sign-in asks again for what the last one granted, so that signing
  // in for one API (VAT from the screens) keeps another's (income tax).
  std::string scopes = o.scopes;
  const PrivateRead kept = read_private_file(token_file(connection.places(), connection.settings()));
  if (const auto t = kept.found ? tokens_from_json(kept.text) : std::nullopt) {
    std::istringstream granted(t->scope);
    for (std::string one; granted >> one;)
      if (!scopes_cover(scopes, one)) scopes += " " + one;
  }
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
  const Pkce pkce = make_pkce();
  const std::string state = random_urlsafe(24);
  const std::string url = authorize_url(connection.settings(), scopes, redirect_uri, state, pkce.challenge);
  if (o.show) o.show(url);
  if (o.open)
    o.open(url);
  else
    open_in_browser(url);
  const RedirectListener::Answer a = listener.wait(state, o.timeout_seconds, o.cancel);
  if (!a.error.empty()) {
    e.kind = Failure::sign_in;
    e.code = a.cancelled ? kCancelledCode : "SIGN_IN";
    e.message = "Not signed in: " + a.error;
    return e;
  }
  return connection.take_code(a.code, pkce.verifier, redirect_uri, scopes);
}

}  // namespace torv::hmrc
