// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/hmrc_screen.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text.h"
#include "hmrc/settings.h"
#include "hmrc/sign_in.h"
#include "hmrc/tokens.h"
#include "hmrc/vat_api.h"
#include "records/money_date.h"
#include "company/session.h"
#include "vat/hmrc_return.h"
#include "vat/hmrc_text.h"

namespace torv::vat {
namespace {

constexpr int kLabelCol = 4, kValueCol = 30;
constexpr int kVrnRow = 6, kConnectionRow = 7, kSignedRow = 8, kListRow = 10, kLastRow = 23;

const Text kPrompt = "S Sign In   V VAT Number   O Obligations   Esc Return";
const Text kVrnPrompt = "Enter the VAT registration number (9 digits)   Esc Return";

// Writes `lines` from `row` down, at most to kLastRow.
void put_lines(Kit& k, int row, const std::vector<std::string>& lines, const char* letter = "g") {
  SCR95(k, letter);
  for (const std::string& l : lines) {
    if (row > kLastRow) break;
    SCR30(k, row++, kLabelCol, shown(l, 76));
  }
}

std::string iso_of(std::int32_t yymmdd) { return iso_date(yymmdd); }

// The day a year before `d`, plus one: obligations are asked for at most
// 366 days at a time.
std::int32_t year_before(std::int32_t d) {
  std::int32_t back = ((d / 10000 + 99) % 100) * 10000 + d % 10000;
  if (!real_date(back)) back = back - back % 100 + 28;  // 29 February
  return next_day(back);
}

struct Screen {
  explicit Screen(HmrcScreen& screen) : h(screen) {}
  HmrcScreen& h;
  hmrc::Places places = hmrc::places_from_environment();
  std::unique_ptr<hmrc::Connection> connection;
  std::string settings_error;
  std::string vrn;
  std::string message;  // for the message line at the next prompt

  Kit& k() { return h.k; }

  void open() {
    const hmrc::SettingsRead read = hmrc::load_settings(places);
    if (!read.ok) {
      settings_error = read.error;
      return;
    }
    hmrc::ConnectionOptions options;
    if (const char* sc = std::getenv("TORV_HMRC_TEST_SCENARIO"); sc && *sc) options.test_scenario = sc;
    connection = std::make_unique<hmrc::Connection>(read.settings, places, options);
  }

  void draw() {
    Kit& kk = k();
    clear_rows(kk, 5, 23);
    SCR95(kk, "f");
    SCR30(kk, kVrnRow, kLabelCol, "VAT registration number");
    SCR30(kk, kConnectionRow, kLabelCol, "Connection to HMRC");
    SCR30(kk, kSignedRow, kLabelCol, "Signed in");
    SCR95(kk, "g");
    SCR30(kk, kVrnRow, kValueCol, vrn.empty() ? Text("none kept: press V to enter it") : Text(vrn));
    if (!connection) {
      const std::vector<std::string> lines = wrapped(settings_error, 50);
      for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
        SCR30(kk, kConnectionRow + static_cast<int>(i), kValueCol, shown(lines[i], 50));
      SCR30(kk, kListRow, kLabelCol,
            "The settings of the HMRC connection are needed first (README: Making Tax Digital).");
      return;
    }
    const hmrc::Settings& st = connection->settings();
    SCR30(kk, kConnectionRow, kValueCol, shown(st.environment + ", " + st.api_base, 50));
    const hmrc::Outcome<hmrc::Tokens> t = connection->signed_in();
    if (t.ok()) {
      const std::time_t until = static_cast<std::time_t>(t.value->granted_at + hmrc::kGrantSeconds);
      std::tm tm{};
      ::gmtime_r(&until, &tm);
      char day[16];
      std::strftime(day, sizeof day, "%d.%m.%y", &tm);
      SCR30(kk, kSignedRow, kValueCol, Text("yes; the sign-in lasts until ") + day);
    } else {
      // Never signed in needs no reason; any other (a sign-in ended or
      // damaged) is said in full below, as the row has no room for it.
      SCR30(kk, kSignedRow, kValueCol, "no: press S to sign in");
      if (t.error.message.rfind("Not signed in", 0) != 0)
        SCR30(kk, kSignedRow + 1, kLabelCol, shown(t.error.message, 76 - kLabelCol));
    }
  }

  void ask_vrn() {
    Kit& kk = k();
    if (refused_read_only(kk, h.s)) return;
    Text refusal;
    for (;;) {
      kk.current_prompt = kVrnPrompt;
      SCR50(kk, refusal.empty() ? kVrnPrompt : refusal);
      Text v = vrn;
      SCR95(kk, "g");
      SCR30(kk, kVrnRow, kValueCol, Text(40, ' '));
      INP20(kk, "YNNNNNNNNNNN");
      INP05(kk, kVrnRow, kValueCol, 14, v, "{0}{A} ");
      if (kk.exit_hot_key == 1) return;
      std::string checked;
      if (const std::string why = check_vrn(trim_right(v), checked); !why.empty()) {
        refusal = shown(why, 72) + "~B~";
        continue;
      }
      if (write_vrn(kk, h.s, checked) != 0) {
        message = "THE VAT REGISTRATION NUMBER WAS NOT KEPT~B~";
        return;
      }
      vrn = checked;
      message = "VAT registration number " + vrn + " kept with the company's books";
      return;
    }
  }

  void sign_in() {
    Kit& kk = k();
    if (!connection) return;
    clear_rows(kk, kListRow, kLastRow);
    hmrc::SignInOptions so;
    so.scopes = hmrc::kVatScopes;
    so.show = [&](const std::string& url) {
      SCR95(kk, "f");
      SCR30(kk, kListRow, kLabelCol, "Sign in to HMRC in a browser, at this address:");
      std::vector<std::string> rows;
      for (std::size_t at = 0; at < url.size(); at += 76) rows.push_back(url.substr(at, 76));
      put_lines(kk, kListRow + 2, rows);
      progress(kk, "Waiting for the sign-in in the browser (at most " +
                       std::to_string(so.timeout_seconds / 60) + " minutes; Esc cancels)");
    };
    // Esc stops the wait for the browser.
    so.cancel = [&] { return esc_waiting(kk); };
    const hmrc::ApiError e = hmrc::sign_in(*connection, so);
    if (e.code == hmrc::kCancelledCode)
      message = "Sign-in cancelled";
    else
      message = e.failed() ? shown(e.message, 70) + "~B~" : Text("Signed in to HMRC");
  }

  // The open obligations; a chosen one is sent.
  void obligations() {
    Kit& kk = k();
    if (!connection) return;
    if (vrn.empty()) {
      message = "THE VAT REGISTRATION NUMBER IS NEEDED FIRST: PRESS V~B~";
      return;
    }
    hmrc::VatClient client(*connection);
    for (;;) {
      progress(kk, "Contacting HMRC ... the open obligations");
      hmrc::ObligationQuery q;
      q.from = iso_of(year_before(h.today));
      q.to = iso_of(h.today);
      q.status = "O";
      const hmrc::Outcome<std::vector<hmrc::Obligation>> got = client.obligations(vrn, q);
      if (!got.ok()) {
        message = shown(error_text(got.error), 70) + "~B~";
        return;
      }
      const std::vector<hmrc::Obligation>& list = *got.value;
      draw();
      SCR95(kk, "f");
      clear_rows(kk, kListRow, kLastRow);
      SCR30(kk, kListRow, kLabelCol,
            list.empty() ? Text("HMRC lists no open obligation from " + format_date(year_before(h.today)) +
                                " to " + format_date(h.today))
                         : Text("Open obligations from HMRC:"));
      SCR95(kk, "g");
      std::vector<Text> lines;
      for (const hmrc::Obligation& o : list)
        lines.push_back(format_date(stored_date(o.start)) + " to " + format_date(stored_date(o.end)) +
                        "  due " + format_date(stored_date(o.due)) + "  period key " + shown(o.period_key, 8));
      const int picked = pick_numbered(kk, kListRow + 2, kLabelCol, lines, "No open obligation - Press any key",
                                       "Send The Return Of That Period   Esc Return", message);
      if (picked < 0) return;
      const hmrc::Obligation& o = list[static_cast<std::size_t>(picked)];
      if (send(client, o)) {
        // Filed: the receipt stays on the screen until a key.
        SCR50(kk, message + " - Press any key");
        message.clear();
        KEY70(kk);
      }
    }
  }

  // True when the return was filed (its receipt on the screen).
  bool send(hmrc::VatClient& client, const hmrc::Obligation& o) {
    Kit& kk = k();
    if (refused_read_only(kk, h.s)) return false;
    const std::int32_t from = stored_date(o.start), to = stored_date(o.end);
    if (from == 0 || to == 0) {
      message = "HMRC'S OBLIGATION HAS NO DATES THE BOOKS CAN TAKE~B~";
      return false;
    }
    progress(kk, "Working Out The VAT Return - Please Wait");
    const HmrcReturn r = prepare_hmrc_return(kk, h.s, h.nominals, o.period_key, from, to, h.today);
    if (!r.refusal.empty()) {
      message = shown("NOT SENT: " + r.refusal, 70) + "~B~";
      return false;
    }
    VatReturn shown_return;
    shown_return.period = {from, to};
    shown_return.number = r.worked.number;
    shown_return.boxes = r.worked.boxes;
    for (const WorkedReturn::Counted& c : r.worked.lines) shown_return.lines.push_back({{}, c.scope, c.late});
    for (;;) {
      h.show_boxes(shown_return);
      SCR95(kk, "f");
      SCR30(kk, 6, 60, "Period key " + shown(o.period_key, 8));
      clear_rows(kk, 20, 23);
      put_lines(kk, 21, wrapped(kHmrcDeclaration, 76), "f");
      set_prompt(kk, "Y Make The Declaration And Send To HMRC   N or Esc Do Not Send");
      const Text a = INP30(kk, "YN~");
      if (a != "Y") {
        message = "Not sent";
        return false;
      }
      const SendOutcome out = send_hmrc_return(kk, h.s, client, vrn, r, h.today,
                                               [&](const std::string& t) { progress(kk, t); });
      clear_rows(kk, 19, 23);
      if (out.end == SendEnd::filed || out.end == SendEnd::found) {
        h.reload_filed();
        put_lines(kk, 19, receipt_lines(out.receipt));
        message = shown(out.message, 58);
        return true;
      }
      put_lines(kk, 19, wrapped(out.message, 76));
      if (!out.error.correlation_id.empty())
        put_lines(kk, 23, {"HMRC's reference for this answer: " + out.error.correlation_id});
      if (out.end != SendEnd::lost) {
        SCR50(kk, "NOTHING IS MARKED FILED - Press any key~B~");
        KEY70(kk);
        message = "Not filed~B~";
        return false;
      }
      set_prompt(kk, "HMRC does not hold the return - Send it again [Y/N]?");
      if (INP30(kk, "YN~") != "Y") {
        message = "Not sent again~B~";
        return false;
      }
    }
  }
};

}  // namespace

void hmrc_screen(HmrcScreen& h) {
  Screen sc(h);
  Kit& k = h.k;
  if (const std::string bad = read_vrn(k, h.s, sc.vrn); !bad.empty()) {
    SCR50(k, bad + " - Press any key~B~");
    KEY70(k);
    return;
  }
  sc.open();
  for (;;) {
    sc.draw();
    set_prompt(k, kPrompt);
    if (!sc.message.empty()) {
      SCR50(k, sc.message);
      sc.message.clear();
    }
    const Text a = INP30(k, "SVO~");
    if (a == "\x1b") return;
    if (a == "V") sc.ask_vrn();
    if (a == "S") sc.sign_in();
    if (a == "O") sc.obligations();
  }
}

}  // namespace torv::vat
