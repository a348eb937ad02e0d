// SPDX-License-Identifier: GPL-3.0-or-later
// The HMRC connection against the emulator: sign-in, the VAT calls, every
// error's message, token refresh with single-use refresh tokens, the
// fraud-prevention headers; and the pieces that need no server: settings,
// the URL rule, secret files, the return's body.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>

#include "hmrc/connection.h"
#include "hmrc/fraud.h"
#include "hmrc/private_files.h"
#include "hmrc/settings.h"
#include "hmrc/sign_in.h"
#include "hmrc/test_support.h"
#include "hmrc/vat_api.h"

namespace torv::hmrc {
namespace {

using nlohmann::json;
using testing::EmulatorProcess;
using testing::Sandbox;
using testing::ScratchDir;

int mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A return whose boxes agree with HMRC's rules.
ReturnBody sound_return(const std::string& key) {
  ReturnBody r;
  r.period_key = key;
  r.vat_due_sales = 123456;  // 1234.56
  r.vat_due_acquisitions = -5;
  r.total_vat_due = 123451;
  r.vat_reclaimed_curr_period = 200000;
  r.net_vat_due = 76549;
  r.total_value_sales_ex_vat = 6172;
  r.total_value_purchases_ex_vat = 10000;
  r.total_value_goods_supplied_ex_vat = 0;
  r.total_acquisitions_ex_vat = -3;
  r.finalised = true;
  return r;
}

// The pieces without a server ---------------------------------------------

TEST(HmrcSettings, ParsedWithDefaultsAndRefusedWithTheLineAtFault) {
  const SettingsRead good =
      parse_settings("# mine\n client_id = abc \nclient_secret=s3cr=t\n\nenvironment = production\n", "f");
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(good.settings.client_id, "abc");
  EXPECT_EQ(good.settings.client_secret, "s3cr=t");
  EXPECT_EQ(good.settings.api_base, "https://api.service.hmrc.gov.uk");
  EXPECT_EQ(good.settings.auth_base, "https://www.tax.service.gov.uk");
  const SettingsRead sandbox = parse_settings("client_id=a\nclient_secret=b\napi_base=http://127.0.0.1:9/\n", "f");
  ASSERT_TRUE(sandbox.ok) << sandbox.error;
  EXPECT_EQ(sandbox.settings.api_base, "http://127.0.0.1:9");
  EXPECT_EQ(sandbox.settings.auth_base, "https://test-www.tax.service.gov.uk");

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"client_id=a\nclient_secret=b\nenvironment=live\n", "f:3: environment is sandbox or production"},
      {"client_id=a\nclient_secret=b\nclient_sercet=x\n", "f:3: unknown setting client_sercet"},
      {"client_secret=b\n", "f: no client_id"},
      {"client_id=a\n", "f: no client_secret"},
      {"client_id=a\nclient_secret=b\napi_base=http://api.example.com\n", "f:3: api_base: plain http://"},
      {"client_id=a\nclient_secret=b\nauth_base=ftp://127.0.0.1\n", "f:3: auth_base: only https://"},
      {"client_id=a\nclient_secret=b\nredirect_port=70000\n", "f:3: redirect_port is a port number"},
      {"client_id a\n", "f:1: not a `key = value` line"},
  };
  for (const auto& c : bad) {
    const SettingsRead r = parse_settings(c.text, "f");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
  // A mistyped key's value may be a secret: it is never quoted.
  EXPECT_EQ(parse_settings("client_id=a\nclient_secret=b\nsecret=hunter2\n", "f").error.find("hunter2"),
            std::string::npos);
}

TEST(HmrcHttp, PlainHttpOnlyToALoopbackAddressAndNothingSentElsewhere) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://test-api.service.hmrc.gov.uk/x", true}, {"http://127.0.0.1:8080/", true},
      {"http://127.200.1.9/", true},                    {"http://[::1]:9/", true},
      {"http://localhost:9/", false},                   {"http://10.0.0.1/", false},
      {"http://128.0.0.1/", false},                     {"http://api.service.hmrc.gov.uk/", false},
      {"ftp://127.0.0.1/", false},                      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_refusal(c.url).empty(), c.allowed) << c.url;
  // The transport itself refuses before any connection is tried.
  CurlTransport t(2);
  HttpRequest r;
  r.url = "http://192.0.2.1/organisations/vat/123456789/obligations";
  const HttpResponse a = t.send(r);
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.failure.find("only for a loopback address"), std::string::npos) << a.failure;
}

TEST(HmrcPrivateFiles, Written0600AtomicallyAndRefusedWhenOthersCanReadThem) {
  ScratchDir d;
  const std::string path = d.file("new/dir/secret");
  ASSERT_EQ(write_private_file(path, "one\n"), "");
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_EQ(mode_of(d.file("new/dir")), 0700);
  ASSERT_EQ(write_private_file(path, "two\n"), "");
  EXPECT_EQ(read_private_file(path).text, "two\n");
  // Nothing but the file is left: the temporary was renamed over it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.file("new/dir"))) ++entries;
  EXPECT_EQ(entries, 1);
  for (const int mode : {0640, 0604, 0620}) {
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
    const PrivateRead r = read_private_file(path);
    EXPECT_TRUE(r.text.empty());
    EXPECT_NE(r.error.find("chmod 600 " + path), std::string::npos) << mode << ": " << r.error;
  }
  EXPECT_FALSE(read_private_file(d.file("none")).found);
  EXPECT_TRUE(read_private_file(d.file("none")).error.empty());
  // The settings file too.
  Places p{d.file("hmrc.conf"), d.file("data")};
  std::ofstream(p.config_file) << "client_id=a\nclient_secret=b\n";
  ::chmod(p.config_file.c_str(), 0644);
  EXPECT_NE(load_settings(p).error.find("can be read or changed by others"), std::string::npos);
  ::chmod(p.config_file.c_str(), 0600);
  EXPECT_TRUE(load_settings(p).ok);
  // A settings file kept elsewhere and linked (as dotfile managers do) is
  // judged by the file it leads to.
  const std::string link = d.file("linked.conf");
  std::filesystem::create_symlink(p.config_file, link);
  EXPECT_TRUE(load_settings({link, p.data_dir}).ok) << load_settings({link, p.data_dir}).error;
  ::chmod(p.config_file.c_str(), 0644);
  EXPECT_NE(load_settings({link, p.data_dir}).error.find("can be read or changed by others"), std::string::npos);
}

TEST(HmrcSignIn, PkceChallengeIsTheS256OfTheVerifier) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const Pkce p = make_pkce();
  EXPECT_EQ(p.verifier.size(), 64u);
  EXPECT_EQ(p.challenge, pkce_challenge(p.verifier));
  EXPECT_NE(make_pkce().verifier, p.verifier);
}

TEST(HmrcSignIn, TheListenerTakesOneRedirectAndChecksItsState) {
  const struct {
    const char* query;
    const char* code;
    const char* error;
  } cases[] = {
      {"?code=c0de&state=S1", "c0de", ""},
      {"?code=c0de&state=other", "", "did not carry this sign-in's state"},
      {"?error=access_denied&state=S1", "", "refused in the browser"},
      {"?state=S1", "", "gave no code"},
  };
  for (const auto& c : cases) {
    RedirectListener l;
    ASSERT_EQ(l.start(0), "");
    CurlTransport t(5);
    HttpRequest stray;
    stray.url = "http://127.0.0.1:" + std::to_string(l.port()) + "/favicon.ico";
    EXPECT_EQ(t.send(stray).status, 404);  // not the redirect: still waiting
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(l.port()) + "/" + c.query;
    EXPECT_EQ(t.send(r).status, 200);
    EXPECT_EQ(t.send(r).status, 410) << "one-shot";
    const RedirectListener::Answer a = l.wait("S1", 5);
    EXPECT_EQ(a.code, c.code) << c.query;
    EXPECT_NE(a.error.find(c.error), std::string::npos) << c.query << ": " << a.error;
  }
}

TEST(HmrcFraudHeaders, ValuesArePercentEncodedWithTheSeparatorsKept) {
  DeviceFacts f;
  f.login = "DOMAIN\\Ann Smith";
  f.utc_offset_minutes = -(3 * 60 + 30);
  f.local_ips = {"10.1.2.3", "fe80::1"};
  f.local_ips_timestamp = "2027-01-04T10:30:05.123Z";
  f.mac_addresses = {"ea:43:1a:5d:21:45"};
  f.screens = {{1920, 1080, 1, 24}, {3000, 2000, 1.25, 30}};
  f.window_width = 1256;
  f.window_height = 803;
  f.os_version = "6.1.0-18-amd64";
  f.device_manufacturer = "Dell Inc.";
  f.device_model = "OptiPlex 7090";
  const Headers h = fraud_headers(f, "beec798b-b366-47fa-b1f8-92cede14a1ce");
  const Headers expected = {
      {"Gov-Client-Connection-Method", "DESKTOP_APP_DIRECT"},
      {"Gov-Client-Device-ID", "beec798b-b366-47fa-b1f8-92cede14a1ce"},
      {"Gov-Client-User-IDs", "os=DOMAIN%5CAnn%20Smith"},
      {"Gov-Client-Timezone", "UTC-03:30"},
      {"Gov-Client-Local-IPs", "10.1.2.3,fe80%3A%3A1"},
      {"Gov-Client-Local-IPs-Timestamp", "2027-01-04T10:30:05.123Z"},
      {"Gov-Client-MAC-Addresses", "ea%3A43%3A1a%3A5d%3A21%3A45"},
      {"Gov-Client-Screens", "width=1920&height=1080&scaling-factor=1&colour-depth=24,"
                             "width=3000&height=2000&scaling-factor=1.25&colour-depth=30"},
      {"Gov-Client-Window-Size", "width=1256&height=803"},
      {"Gov-Client-User-Agent",
       "os-family=Linux&os-version=6.1.0-18-amd64&device-manufacturer=Dell%20Inc.&device-model=OptiPlex%207090"},
      {"Gov-Vendor-Product-Name", "TORVALEN"},
      {"Gov-Vendor-Version", "TORVALEN=" + vendor_version()},
  };
  EXPECT_EQ(h, expected);
  f.utc_offset_minutes = 60;
  EXPECT_EQ(fraud_headers(f, "x")[3].second, "UTC+01:00");
}

TEST(HmrcFraudHeaders, DeviceIdIsMadeOnceKeptAndRemadeWhenLost) {
  ScratchDir d;
  const std::string path = d.file("torvalen/hmrc-device-id");
  const DeviceId first = device_id(path);
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.id.size(), 36u);
  EXPECT_EQ(first.id[14], '4');
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_EQ(device_id(path).id, first.id);
  std::filesystem::remove(path);
  EXPECT_NE(device_id(path).id, first.id);
}

TEST(HmrcVatBody, ElevenFieldsInOrderBoxesOneToFiveWithTwoDecimals) {
  ReturnBody r = sound_return("#001");
  r.vat_due_sales = 1000;
  r.total_vat_due = 995;
  r.net_vat_due = 199005;
  EXPECT_EQ(return_body_json(r),
            R"({"periodKey":"#001","vatDueSales":10.00,"vatDueAcquisitions":-0.05,"totalVatDue":9.95,)"
            R"("vatReclaimedCurrPeriod":2000.00,"netVatDue":1990.05,"totalValueSalesExVAT":6172,)"
            R"("totalValuePurchasesExVAT":10000,"totalValueGoodsSuppliedExVAT":0,"totalAcquisitionsExVAT":-3,)"
            R"("finalised":true})");
  // What is sent reads back as the same return.
  const auto back = return_from_json(return_body_json(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->vat_due_acquisitions, -5);
  EXPECT_EQ(back->net_vat_due, 199005);
  EXPECT_EQ(back->total_acquisitions_ex_vat, -3);
  EXPECT_TRUE(back->finalised);
}

TEST(HmrcVatAnswers, ReadersTakeHmrcsAnswersAndRefuseOthers) {
  const auto obs = obligations_from_json(
      R"({"obligations":[{"start":"2017-01-01","end":"2017-03-31","due":"2017-05-07","status":"F",)"
      R"("periodKey":"18A1","received":"2017-05-06"},{"start":"2017-04-01","end":"2017-06-30",)"
      R"("due":"2017-08-07","status":"O","periodKey":"18A2"}]})");
  ASSERT_TRUE(obs);
  ASSERT_EQ(obs->size(), 2u);
  EXPECT_EQ((*obs)[0].received, "2017-05-06");
  EXPECT_EQ((*obs)[1].period_key, "18A2");
  EXPECT_EQ((*obs)[1].received, "");
  for (const char* bad : {"", "[]", R"({"obligations":{}})", R"({"obligations":[{"start":"x"}]})",
                          R"({"obligations":[{"start":1,"end":"","due":"","status":"O","periodKey":"A"}]})"})
    EXPECT_FALSE(obligations_from_json(bad)) << bad;
  const auto receipt = receipt_from_json(
      R"({"processingDate":"2027-01-04T10:00:00.000Z","formBundleNumber":"123456789012","paymentIndicator":"DD",)"
      R"("chargeRefNumber":"XM002610011594"})");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->charge_ref_number, "XM002610011594");
  EXPECT_FALSE(receipt_from_json(R"({"processingDate":"x"})"));
  EXPECT_FALSE(return_from_json(R"({"periodKey":"18A1","vatDueSales":"1.00"})"));
  // A box 6 with pence is not HMRC's.
  std::string body = return_body_json(sound_return("18A1"));
  body.replace(body.find("6172"), 4, "6172.5");
  EXPECT_FALSE(return_from_json(body));
}

// Against the emulator ------------------------------------------------------

class HmrcEmulated : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::python_missing()) GTEST_SKIP() << "python3 is not installed: the HMRC emulator needs it";
    emu_ = std::make_unique<EmulatorProcess>(TORV_SOURCE, extra_args());
    ASSERT_TRUE(emu_->ok()) << emu_->why();
    box_ = std::make_unique<Sandbox>(*emu_);
  }
  virtual std::vector<std::string> extra_args() { return {}; }

  // A connection of the sandbox user; `scenario` as Gov-Test-Scenario.
  std::unique_ptr<Connection> connect(const std::string& scenario = "") {
    ConnectionOptions o = options_;
    o.test_scenario = scenario;
    return std::make_unique<Connection>(box_->settings, box_->places, o);
  }
  void sign_in() {
    auto c = connect();
    ASSERT_EQ(testing::sign_in_through_emulator(*c), "");
  }
  Tokens kept_tokens() {
    auto t = tokens_from_json(slurp(token_file(box_->places, box_->settings)));
    return t ? *t : Tokens{};
  }
  json stats() { return json::parse(emu_->send("GET", "/_emulator/stats").body); }

  std::unique_ptr<EmulatorProcess> emu_;
  std::unique_ptr<Sandbox> box_;
  ConnectionOptions options_;
  std::vector<int> slept_;
};

TEST_F(HmrcEmulated, SignInListSubmitAndViewAReturnThenASecondIsRefused) {
  sign_in();
  EXPECT_EQ(mode_of(token_file(box_->places, box_->settings)), 0600);
  const Tokens t = kept_tokens();
  EXPECT_EQ(t.scope, "read:vat write:vat");
  EXPECT_GT(t.access_expires_at, t.granted_at + 14000);

  auto c = connect();
  VatClient vat(*c);
  const auto open = vat.obligations("123456789", {"2026-10-01", "2027-01-31", "O"});
  ASSERT_TRUE(open.ok()) << open.error.message;
  ASSERT_EQ(open.value->size(), 3u);
  EXPECT_EQ((*open.value)[0].period_key, "26A4");
  EXPECT_EQ((*open.value)[0].end, "2026-12-31");
  EXPECT_EQ((*open.value)[0].status, "O");
  EXPECT_EQ((*open.value)[1].period_key, "27A1");
  EXPECT_EQ((*open.value)[2].period_key, "#001");

  // "#001" reaches HMRC whole only when the # is encoded in the path.
  for (const char* key : {"26A4", "#001"}) {
    const auto sent = vat.submit("123456789", sound_return(key));
    ASSERT_TRUE(sent.ok()) << key << ": " << sent.error.message;
    EXPECT_FALSE(sent.value->processing_date.empty());
    EXPECT_EQ(sent.value->form_bundle_number.size(), 12u);
    EXPECT_EQ(sent.value->receipt_id.size(), 36u);
    EXPECT_FALSE(sent.value->receipt_timestamp.empty());
    EXPECT_EQ(sent.value->correlation_id.size(), 36u);
    EXPECT_EQ(sent.value->payment_indicator, "BANK");  // box 4 is larger: a repayment
    EXPECT_EQ(sent.value->charge_ref_number, "");
    const auto seen = vat.view("123456789", key);
    ASSERT_TRUE(seen.ok()) << key << ": " << seen.error.message;
    EXPECT_EQ(seen.value->period_key, key);
    EXPECT_EQ(seen.value->vat_due_sales, 123456);
    EXPECT_EQ(seen.value->vat_due_acquisitions, -5);
    EXPECT_EQ(seen.value->net_vat_due, 76549);
    EXPECT_EQ(seen.value->total_acquisitions_ex_vat, -3);
  }
  const auto again = vat.submit("123456789", sound_return("26A4"));
  EXPECT_EQ(again.error.code, "DUPLICATE_SUBMISSION");
  const auto done = vat.obligations("123456789", {"2026-10-01", "2026-12-31", "F"});
  ASSERT_TRUE(done.ok());
  ASSERT_EQ(done.value->size(), 2u);
  EXPECT_EQ((*done.value)[0].period_key, "26A4");
  EXPECT_EQ((*done.value)[0].received, testing::kToday);
  EXPECT_EQ((*done.value)[1].period_key, "#001");
  // An answer lost after HMRC took the return: no answer, and the view has it.
  auto lossy = connect("SUBMIT_ANSWER_LOST");
  const auto lost = VatClient(*lossy).submit("123456789", sound_return("26A2"));
  EXPECT_EQ(lost.error.kind, Failure::no_answer);
  const auto settled = vat.view("123456789", "26A2");
  ASSERT_TRUE(settled.ok()) << settled.error.message;
  EXPECT_EQ(settled.value->total_vat_due, 123451);
  // A return due to HMRC: DD and a charge reference.
  ReturnBody pay = sound_return("26A3");
  pay.vat_reclaimed_curr_period = 0;
  pay.net_vat_due = 123451;
  const auto paid = vat.submit("123456789", pay);
  ASSERT_TRUE(paid.ok()) << paid.error.message;
  EXPECT_FALSE(paid.value->charge_ref_number.empty());
}

TEST_F(HmrcEmulated, ASignInForOneApiKeepsTheScopesGrantedForAnother) {
  auto c = connect();
  ASSERT_EQ(testing::sign_in_through_emulator(*c, "read:self-assessment write:self-assessment"), "");
  EXPECT_EQ(kept_tokens().scope, "read:self-assessment write:self-assessment");
  ASSERT_EQ(testing::sign_in_through_emulator(*c, kVatScopes), "");
  EXPECT_EQ(kept_tokens().scope, "read:vat write:vat read:self-assessment write:self-assessment");
  EXPECT_TRUE(VatClient(*c).obligations("123456789", {"2026-01-01", "2026-12-31", ""}).ok());
}

TEST_F(HmrcEmulated, EachRefusalComesBackAsItsKindAndAMessageThatSaysWhatToDo) {
  sign_in();
  const struct {
    const char* scenario;
    const char* call;  // obligations, submit or view
    Failure kind;
    const char* code;
    const char* says;
  } cases[] = {
      {"INVALID_VRN", "obligations", Failure::refused, "VRN_INVALID", "check the company's VRN"},
      {"INVALID_PERIODKEY", "submit", Failure::refused, "PERIOD_KEY_INVALID", "from the obligations HMRC lists"},
      {"INVALID_PAYLOAD", "submit", Failure::invalid, "INVALID_REQUEST", "fault of the program"},
      {"DUPLICATE_SUBMISSION", "submit", Failure::refused, "DUPLICATE_SUBMISSION", "cannot be sent again"},
      {"TAX_PERIOD_NOT_ENDED", "submit", Failure::refused, "TAX_PERIOD_NOT_ENDED", "after the period's last day"},
      {"NOT_FINALISED", "submit", Failure::refused, "NOT_FINALISED", "confirmed as true and complete"},
      {"CLIENT_OR_AGENT_NOT_AUTHORISED", "view", Failure::refused, "CLIENT_OR_AGENT_NOT_AUTHORISED",
       "sign in again (torvmtd login) as the business"},
      {"INVALID_CREDENTIALS", "view", Failure::sign_in, "INVALID_CREDENTIALS", "sign in again (torvmtd login)"},
      {"NOT_FOUND", "view", Failure::refused, "NOT_FOUND", "check the VRN and the period key"},
      {"TOO_MANY_REQUESTS", "obligations", Failure::busy, "MESSAGE_THROTTLED_OUT", "wait a minute"},
      {"SERVER_ERROR", "submit", Failure::server, "INTERNAL_SERVER_ERROR", "(HTTP 500): try again later"},
      {"SERVICE_UNAVAILABLE", "view", Failure::server, "SERVICE_UNAVAILABLE", "(HTTP 503)"},
      {"NO_ANSWER", "submit", Failure::no_answer, "", "view the period before sending it again"},
  };
  options_.sleep = [&](int s) { slept_.push_back(s); };
  for (const auto& c : cases) {
    slept_.clear();
    auto conn = connect(c.scenario);
    VatClient vat(*conn);
    ApiError e;
    if (std::string(c.call) == "obligations")
      e = vat.obligations("123456789", {"2026-01-01", "2026-12-31", ""}).error;
    else if (std::string(c.call) == "submit")
      e = vat.submit("123456789", sound_return("26A2")).error;
    else
      e = vat.view("123456789", "26A1").error;
    EXPECT_EQ(e.kind, c.kind) << c.scenario;
    EXPECT_EQ(e.code, c.code) << c.scenario;
    EXPECT_NE(e.message.find(c.says), std::string::npos) << c.scenario << ": " << e.message;
    if (c.kind == Failure::busy) {
      EXPECT_EQ(slept_.size(), 3u) << "three retries, then the message";
    }
    if (c.kind == Failure::invalid) {
      EXPECT_EQ(e.field_errors, std::vector<std::string>{"/vatDueSales: INVALID_MONETARY_AMOUNT - amount should "
                                                         "be a monetary value (to 2 decimal places)"});
    }
  }
  // A turned-down access token is refreshed once, then the user is told.
  EXPECT_EQ(stats()["refresh_spent"], 1);
  // Nothing of the above was filed.
  auto c = connect();
  VatClient vat(*c);
  EXPECT_EQ(vat.view("123456789", "26A2").error.code, "NOT_FOUND");
  // An answer later than the connection waits is no answer.
  options_.timeout_seconds = 1;
  auto slow = connect("SLOW_ANSWER");
  const ApiError late = VatClient(*slow).obligations("123456789", {"2026-01-01", "2026-12-31", ""}).error;
  EXPECT_EQ(late.kind, Failure::no_answer);
  EXPECT_EQ(late.message.rfind("HMRC did not answer in time", 0), 0u) << late.message;
  options_.timeout_seconds = 60;
  // One 429 is waited out and the call goes through.
  slept_.clear();
  auto once = connect("TOO_MANY_REQUESTS_ONCE");
  VatClient v2(*once);
  EXPECT_TRUE(v2.obligations("123456789", {"2026-01-01", "2026-12-31", ""}).ok());
  EXPECT_EQ(slept_, std::vector<int>{0});
}

TEST_F(HmrcEmulated, HmrcsOwnRulesOnDatesAndTheReturnAreMappedToo) {
  sign_in();
  auto c = connect();
  VatClient vat(*c);
  EXPECT_EQ(vat.obligations("123456789", {"2025-01-01", "2026-01-02", ""}).error.code, "DATE_RANGE_TOO_LARGE");
  EXPECT_EQ(vat.obligations("12345678", {"2026-01-01", "2026-03-31", ""}).error.code, "VRN_INVALID");
  // No obligations in the range is an empty list.
  const auto none = vat.obligations("123456789", {"2010-01-01", "2010-03-31", ""});
  ASSERT_TRUE(none.ok()) << none.error.message;
  EXPECT_TRUE(none.value->empty());
  EXPECT_EQ(vat.submit("123456789", sound_return("27A1")).error.code, "TAX_PERIOD_NOT_ENDED");
  ReturnBody unsigned_return = sound_return("26A1");
  unsigned_return.finalised = false;
  EXPECT_EQ(vat.submit("123456789", unsigned_return).error.code, "NOT_FINALISED");
  ReturnBody wrong = sound_return("26A1");
  wrong.total_vat_due += 1;
  const auto e = vat.submit("123456789", wrong).error;
  EXPECT_EQ(e.kind, Failure::invalid);
  ASSERT_FALSE(e.field_errors.empty());
  EXPECT_EQ(e.field_errors[0].rfind("/totalVatDue: VAT_TOTAL_VALUE", 0), 0u) << e.field_errors[0];
}

// The emulator holds a body to HMRC's rules; the client's own body never
// trips them (above), these hand-made ones each do.
TEST_F(HmrcEmulated, TheEmulatorRefusesBodiesThatBreakHmrcsRules) {
  sign_in();
  const Tokens t = kept_tokens();
  const std::string good = return_body_json(sound_return("26A1"));
  const struct {
    const char* from;
    const char* to;
    const char* path;
  } cases[] = {
      {"\"vatDueSales\":1234.56", "\"vatDueSales\":1234.567", "/vatDueSales"},
      {"\"vatDueSales\":1234.56", "\"vatDueSales\":\"1234.56\"", "/vatDueSales"},
      {"\"totalValueSalesExVAT\":6172", "\"totalValueSalesExVAT\":6172.0", "/totalValueSalesExVAT"},
      {"\"netVatDue\":765.49", "\"netVatDue\":-765.49", "/netVatDue"},
      {"\"netVatDue\":765.49", "\"netVatDue\":765.48", "/netVatDue"},
      {"\"finalised\":true", "\"finalised\":true,\"extra\":1", "/extra"},
      {",\"totalAcquisitionsExVAT\":-3", "", "/totalAcquisitionsExVAT"},
  };
  for (const auto& c : cases) {
    std::string body = good;
    ASSERT_NE(body.find(c.from), std::string::npos) << c.from;
    body.replace(body.find(c.from), std::strlen(c.from), c.to);
    Headers h = fraud_headers(collect_device_facts(), device_id(device_id_file(box_->places)).id);
    h.emplace_back("Authorization", "Bearer " + t.access_token);
    h.emplace_back("Content-Type", "application/json");
    h.emplace_back("Accept", kVatAccept);
    const HttpResponse a = emu_->send("POST", "/organisations/vat/123456789/returns", h, body);
    EXPECT_EQ(a.status, 400) << body;
    EXPECT_NE(a.body.find("\"path\": \"" + std::string(c.path) + "\""), std::string::npos) << body << a.body;
  }
}

TEST_F(HmrcEmulated, TheFraudHeadersOfThisMachinePassHmrcsValidator) {
  sign_in();
  const Tokens t = kept_tokens();
  Headers h = fraud_headers(collect_device_facts(), device_id(device_id_file(box_->places)).id);
  h.emplace_back("Authorization", "Bearer " + t.access_token);
  const json ok = json::parse(emu_->send("GET", "/test/fraud-prevention-headers/validate", h).body);
  EXPECT_NE(ok["code"], "INVALID_HEADERS") << ok.dump(1);
  EXPECT_FALSE(ok.contains("errors")) << ok.dump(1);
  // The validator does see faults: a MAC with its colons bare, a header left out.
  for (auto& [name, value] : h)
    if (name == "Gov-Client-MAC-Addresses") value = "ea:43:1a:5d:21:45";
  h.erase(h.begin());  // the connection method
  const json bad = json::parse(emu_->send("GET", "/test/fraud-prevention-headers/validate", h).body);
  EXPECT_EQ(bad["code"], "INVALID_HEADERS");
  std::set<std::string> named;
  for (const json& e : bad["errors"]) named.insert(e["headers"][0].get<std::string>());
  EXPECT_EQ(named, (std::set<std::string>{"Gov-Client-Connection-Method", "Gov-Client-MAC-Addresses"}));
}

// A transport that looks at the token file at the moment each API request
// leaves, and passes everything on to libcurl.
class WatchingTransport : public Transport {
 public:
  explicit WatchingTransport(std::string token_path) : path_(std::move(token_path)) {}
  HttpResponse send(const HttpRequest& r) override {
    if (r.url.find("/organisations/") != std::string::npos) {
      const auto t = tokens_from_json(read_private_file(path_).text);
      refresh_at_use.push_back(t ? t->refresh_token : "");
      for (const auto& [name, value] : r.headers)
        if (name == "Authorization") bearer_at_use.push_back(value.substr(7));
    }
    return curl_.send(r);
  }
  std::vector<std::string> refresh_at_use, bearer_at_use;

 private:
  std::string path_;
  CurlTransport curl_{30};
};

TEST_F(HmrcEmulated, AnExpiredAccessTokenIsRefreshedAndTheNewRefreshTokenKeptBeforeUse) {
  sign_in();
  const Tokens before = kept_tokens();
  WatchingTransport watch(token_file(box_->places, box_->settings));
  options_.transport = &watch;
  // HMRC ends the access token early (the clock still says it is valid):
  // the refusal leads to one refresh and the call again.
  ASSERT_EQ(emu_->send("POST", "/_emulator/expire-access").status, 204);
  auto c = connect();
  VatClient vat(*c);
  ASSERT_TRUE(vat.obligations("123456789", {"2026-01-01", "2026-12-31", ""}).ok());
  const Tokens after = kept_tokens();
  EXPECT_NE(after.refresh_token, before.refresh_token);
  EXPECT_NE(after.access_token, before.access_token);
  EXPECT_EQ(after.granted_at, before.granted_at) << "a refresh does not extend the 18 months";
  ASSERT_EQ(watch.bearer_at_use.size(), 2u);
  EXPECT_EQ(watch.bearer_at_use[0], before.access_token);
  EXPECT_EQ(watch.bearer_at_use[1], after.access_token);
  EXPECT_EQ(watch.refresh_at_use[1], after.refresh_token) << "the new pair was kept before its token was used";
  // The old refresh token is spent: HMRC turns it down.
  const HttpResponse reuse = emu_->send("POST", "/oauth/token", {{"Content-Type", "application/x-www-form-urlencoded"}},
                                        form_encode({{"grant_type", "refresh_token"},
                                                     {"client_id", testing::kClientId},
                                                     {"client_secret", testing::kClientSecret},
                                                     {"refresh_token", before.refresh_token}}));
  EXPECT_EQ(reuse.status, 400);
  EXPECT_NE(reuse.body.find("invalid_grant"), std::string::npos);

  // Four hours on by the clock: refreshed before the call, not after a refusal.
  const std::int64_t later = after.access_expires_at + 1;
  options_.now = [&] { return later; };
  watch.bearer_at_use.clear();
  auto c2 = connect();
  VatClient vat2(*c2);
  ASSERT_TRUE(vat2.obligations("123456789", {"2026-01-01", "2026-12-31", ""}).ok());
  ASSERT_EQ(watch.bearer_at_use.size(), 1u);
  EXPECT_EQ(watch.bearer_at_use[0], kept_tokens().access_token);
  EXPECT_NE(kept_tokens().refresh_token, after.refresh_token);

  // A refresh token HMRC no longer takes: sign in again, and nothing sent.
  std::string spent = tokens_to_json(Tokens{after.access_token, before.refresh_token, after.scope, 0, after.granted_at});
  ASSERT_EQ(write_private_file(token_file(box_->places, box_->settings), spent), "");
  watch.bearer_at_use.clear();
  const auto e = VatClient(*c2).obligations("123456789", {"2026-01-01", "2026-12-31", ""});
  EXPECT_EQ(e.error.kind, Failure::sign_in);
  EXPECT_NE(e.error.message.find("sign in again (torvmtd login)"), std::string::npos) << e.error.message;
  EXPECT_TRUE(watch.bearer_at_use.empty());
}

// Two programs on one sign-in (torvmtd beside the VAT screens): the second
// to find its access token refused takes the pair the first has just got,
// instead of spending the refresh token again and losing the sign-in.
class RacingTransport : public Transport {
 public:
  HttpResponse send(const HttpRequest& r) override {
    if (before_first_api_call && r.url.find("/organisations/") != std::string::npos) {
      auto f = std::move(before_first_api_call);
      before_first_api_call = nullptr;
      f();
    }
    return curl_.send(r);
  }
  std::function<void()> before_first_api_call;

 private:
  CurlTransport curl_{30};
};

TEST_F(HmrcEmulated, TwoProgramsRenewingOneSignInSpendTheRefreshTokenOnce) {
  sign_in();
  ASSERT_EQ(emu_->send("POST", "/_emulator/expire-access").status, 204);
  auto first = connect();
  RacingTransport race;
  race.before_first_api_call = [&] { ASSERT_TRUE(first->refresh().ok()); };
  options_.transport = &race;
  auto second = connect();
  const auto r = VatClient(*second).obligations("123456789", {"2026-01-01", "2026-12-31", ""});
  EXPECT_TRUE(r.ok()) << r.error.message;
  EXPECT_EQ(stats()["refresh_spent"], 1);
  EXPECT_EQ(stats()["refresh_refused"], 0);
}

TEST_F(HmrcEmulated, AfterEighteenMonthsOrWithoutASignInNothingIsSent) {
  WatchingTransport watch(token_file(box_->places, box_->settings));
  options_.transport = &watch;
  auto c = connect();
  VatClient vat(*c);
  const auto none = vat.obligations("123456789", {"2026-01-01", "2026-12-31", ""});
  EXPECT_EQ(none.error.kind, Failure::sign_in);
  EXPECT_NE(none.error.message.find("Not signed in to HMRC (sandbox): run torvmtd login"), std::string::npos);
  sign_in();
  const Tokens t = kept_tokens();
  options_.now = [&] { return t.granted_at + kGrantSeconds; };
  auto old = connect();
  const auto late = VatClient(*old).obligations("123456789", {"2026-01-01", "2026-12-31", ""});
  EXPECT_EQ(late.error.kind, Failure::sign_in);
  EXPECT_NE(late.error.message.find("more than 18 months old"), std::string::npos) << late.error.message;
  EXPECT_TRUE(watch.bearer_at_use.empty());
  // A token file others can read is refused, not used.
  ::chmod(token_file(box_->places, box_->settings).c_str(), 0644);
  options_.now = nullptr;
  auto open_file = connect();
  const auto refused = VatClient(*open_file).obligations("123456789", {"2026-01-01", "2026-12-31", ""});
  EXPECT_EQ(refused.error.kind, Failure::settings);
  EXPECT_NE(refused.error.message.find("chmod 600"), std::string::npos);
  EXPECT_TRUE(watch.bearer_at_use.empty());
}

}  // namespace
}  // namespace torv::hmrc
