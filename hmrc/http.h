// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP exchange with HMRC: one request and its answer through libcurl,
// certificate checks always on, plain http:// only to a loopback address.
// The connection (hmrc/connection.h) sends through a Transport; tests can
// give it another one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torv::hmrc {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT
  std::string url;
  Headers headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;                             // 0: no answer (see failure)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string failure;  // why there was no answer; empty when there was one
  bool timed_out = false;
  // The header's value, or "" when the answer has none.
  std::string header(const std::string& lower_name) const;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the request and returns the answer, or status 0 and the failure.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// Why `url` may not be used, or "" when it may: https:// to any host, or
// http:// to a literal loopback address (127.0.0.0/8 or [::1]).
std::string url_refusal(const std::string& url);

// libcurl: no redirects followed, no verbose trace (the requests carry
// secrets), the peer's certificate and host name checked.
class CurlTransport : public Transport {
 public:
  explicit CurlTransport(long timeout_seconds = 60) : timeout_seconds_(timeout_seconds) {}
  HttpResponse send(const HttpRequest& request) override;

 private:
  long timeout_seconds_;
};

// RFC 3986 percent-encoding: every byte but the unreserved characters
// A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percent_encode(std::string_view text);
// The inverse; a malformed escape is kept as it is.
std::string percent_decode(std::string_view text);
// name=value pairs percent-encoded and joined by '&' (a form body or a query).
std::string form_encode(const Headers& pairs);

}  // namespace torv::hmrc
