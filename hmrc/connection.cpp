// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/connection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "hmrc/private_files.h"

namespace torv::hmrc {

using nlohmann::json;

namespace {

ApiError sign_in_error(const std::string& why) {
  ApiError e;
  e.kind = Failure::sign_in;
  e.code = "SIGN_IN";
  e.message = why;
  return e;
}

ApiError settings_error(const std::string& why) {
  ApiError e;
  e.kind = Failure::settings;
  e.message = why;
  return e;
}

}  // namespace

Connection::Connection(Settings settings, Places places, ConnectionOptions options)
    : settings_(std::move(settings)), places_(std::move(places)), options_(std::move(options)) {}

Connection::~Connection() = default;

Transport& Connection::transport() {
  if (options_.transport) return *options_.transport;
  if (!own_transport_) own_transport_ = std::make_unique<CurlTransport>(options_.timeout_seconds);
  return *own_transport_;
}

std::int64_t Connection::now() const {
  if (options_.now) return options_.now();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Outcome<Tokens> Connection::signed_in() {
  Outcome<Tokens> out;
  const std::string path = token_file(places_, settings_);
  const PrivateRead f = read_private_file(path);
  if (!f.error.empty()) {
    out.error = settings_error(f.error);
    return out;
  }
  if (!f.found) {
    out.error = sign_in_error("Not signed in to HMRC (" + settings_.environment + "): run torvmtd login.");
    return out;
  }
  std::optional<Tokens> t = tokens_from_json(f.text);
  if (!t) {
    out.error = sign_in_error("The kept HMRC sign-in in " + path + " is damaged: run torvmtd login.");
    return out;
  }
  if (now() >= t->granted_at + kGrantSeconds) {
    out.error = sign_in_error(
        "The HMRC sign-in is more than 18 months old and has ended: sign in again (torvmtd login).");
    return out;
  }
  out.value = *t;
  return out;
}

Outcome<Tokens> Connection::token_request(const Headers& form, std::int64_t granted_at,
                                          const std::string& old_scope) {
  Outcome<Tokens> out;
  HttpRequest req;
  req.method = "POST";
  req.url = settings_.api_base + "/oauth/token";
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  req.body = form_encode(form);
  const HttpResponse a = transport().send(req);
  if (a.status == 0 || a.status >= 500 || a.status == 429) {
    out.error = error_from_answer(a, {});
    return out;
  }
  const json j = json::parse(a.body, nullptr, false);
  if (a.status != 200) {
    // The token endpoint's errors (invalid_grant, invalid_client, ...): the
    // words HMRC sends may quote what was sent, so only the code is shown.
    std::string code = j.is_object() && j.contains("error") && j["error"].is_string()
                           ? j["error"].get<std::string>()
                           : std::to_string(a.status);
    if (code == "invalid_client")
      out.error = settings_error("HMRC does not know the client_id and client_secret of hmrc.conf (" + code +
                                 "): check them on the Developer Hub.");
    else
      out.error = sign_in_error("HMRC ended the sign-in (" + code + "): sign in again (torvmtd login).");
    out.error.http_status = a.status;
    out.error.code = code;
    return out;
  }
  Tokens t;
  if (!j.is_object() || !j.contains("access_token") || !j["access_token"].is_string() ||
      !j.contains("refresh_token") || !j["refresh_token"].is_string() || !j.contains("expires_in") ||
      !j["expires_in"].is_number_integer()) {
    out.error.kind = Failure::bad_answer;
    out.error.http_status = a.status;
    out.error.message = "HMRC's token answer could not be read: sign in again (torvmtd login).";
    return out;
  }
  t.access_token = j["access_token"].get<std::string>();
  t.refresh_token = j["refresh_token"].get<std::string>();
  t.scope = j.contains("scope") && j["scope"].is_string() ? j["scope"].get<std::string>() : old_scope;
  t.access_expires_at = now() + j["expires_in"].get<std::int64_t>();
  t.granted_at = granted_at;
  // The old refresh token is spent now: the new one is kept before anything
  // else happens, so a crash from here on still has a working pair.
  if (const std::string e = write_private_file(token_file(places_, settings_), tokens_to_json(t)); !e.empty()) {
    out.error = settings_error("The new HMRC tokens could not be kept (" + e + "): sign in again once it is fixed.");
    return out;
  }
  out.value = t;
  return out;
}

ApiError Connection::take_code(const std::string& code, const std::string& code_verifier,
                               const std::string& redirect_uri, const std::string& scopes) {
  const Outcome<Tokens> t = token_request({{"grant_type", "authorization_code"},
                                           {"client_id", settings_.client_id},
                                           {"client_secret", settings_.client_secret},
                                           {"redirect_uri", redirect_uri},
                                           {"code", code},
                                           {"code_verifier", code_verifier}},
                                          now(), scopes);
  return t.error;
}

Outcome<Tokens> Connection::refresh(const std::string& in_use) {
  if (const std::string e = make_private_dir(places_.data_dir); !e.empty()) {
    Outcome<Tokens> out;
    out.error = settings_error(e);
    return out;
  }
  const std::string lock_path = token_file(places_, settings_) + ".lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0)
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);  // closing drops the lock
    }
  } unlock{lock};
  Outcome<Tokens> kept = signed_in();
  if (!kept.ok()) return kept;
  if (!in_use.empty() && kept.value->access_token != in_use && now() + 60 < kept.value->access_expires_at)
    return kept;  // renewed by another process while this one waited
  return token_request({{"grant_type", "refresh_token"},
                        {"client_id", settings_.client_id},
                        {"client_secret", settings_.client_secret},
                        {"refresh_token", kept.value->refresh_token}},
                       kept.value->granted_at, kept.value->scope);
}

Outcome<HttpResponse> Connection::call(const ApiCall& c) {
  Outcome<HttpResponse> out;
  Outcome<Tokens> tokens = signed_in();
  if (!tokens.ok()) {
    out.error = tokens.error;
    return out;
  }
  if (!c.scope.empty() && !scopes_cover(tokens.value->scope, c.scope)) {
    out.error = sign_in_error("The HMRC sign-in does not cover " + c.scope +
                              ": sign in again (torvmtd login) and grant it.");
    return out;
  }
  if (now() + 60 >= tokens.value->access_expires_at) {
    tokens = refresh(tokens.value->access_token);
    if (!tokens.ok()) {
      out.error = tokens.error;
      return out;
    }
  }
  const DeviceId id = device_id(device_id_file(places_));
  if (!id.error.empty()) {
    out.error = settings_error(id.error);
    return out;
  }
  std::string url = settings_.api_base + c.path;
  if (!c.query.empty()) url += "?" + form_encode(c.query);
  bool refreshed = false;
  int busy = 0;
  for (;;) {
    HttpRequest req;
    req.method = c.method;
    req.url = url;
    req.headers = {{"Accept", c.accept}, {"Authorization", "Bearer " + tokens.value->access_token}};
    if (!c.body.empty() || c.method == "POST" || c.method == "PUT")
      req.headers.emplace_back("Content-Type", "application/json");
    if (!options_.test_scenario.empty() && settings_.environment != "production")
      req.headers.emplace_back("Gov-Test-Scenario", options_.test_scenario);
    // Collected now, just before this request.
    const DeviceFacts facts = options_.facts ? options_.facts() : collect_device_facts();
    for (auto& h : fraud_headers(facts, id.id)) req.headers.push_back(std::move(h));
    req.body = c.body;
    HttpResponse a = transport().send(req);
    if (a.status >= 200 && a.status < 300) {
      out.value = std::move(a);
      return out;
    }
    static const CodeMessages none;
    ApiError e = error_from_answer(a, c.codes ? *c.codes : none);
    if (e.kind == Failure::sign_in && !refreshed) {
      // The access token turned down (expired early, revoked): one refresh.
      refreshed = true;
      tokens = refresh(tokens.value->access_token);
      if (!tokens.ok()) {
        out.error = tokens.error;
        return out;
      }
      continue;
    }
    if (a.status == 429 && busy < options_.busy_retries) {
      int wait = 1 << busy;  // 1, 2, 4 s unless HMRC says how long
      if (const std::string ra = a.header("retry-after"); !ra.empty()) {
        char* stop = nullptr;
        const long s = std::strtol(ra.c_str(), &stop, 10);
        if (*stop == '\0' && s >= 0) wait = static_cast<int>(s);
      }
      if (wait <= options_.longest_wait_seconds) {
        ++busy;
        if (options_.sleep)
          options_.sleep(wait);
        else
          std::this_thread::sleep_for(std::chrono::seconds(wait));
        continue;
      }
    }
    out.error = e;
    return out;
  }
}

}  // namespace torv::hmrc
