// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd: Making Tax Digital from the command line. One table of commands
// (login, obligations, view, and those of mtd/submit.cpp), what they share
// (options, the HMRC connection, the messages) and the run that main and the
// tests call. It never takes over the terminal.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hmrc/connection.h"
#include "hmrc/sign_in.h"

namespace torv::mtd {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // HMRC or the network refused, or the settings are wrong
inline constexpr int kExitUsage = 2;

// What one run works with; main fills it from the process, tests point it
// at the emulator and their own directories.
struct MtdContext {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  hmrc::Places places;
  hmrc::ConnectionOptions connection;                  // transport, clock, test scenario
  std::function<void(const std::string& url)> open;    // the browser; null: xdg-open on a desktop
  std::function<std::string()> today;                  // yyyy-mm-dd; null: the local date
  int sign_in_timeout_seconds = 300;
  std::string books = ".";  // the books directory (drive C:) for the commands that read them
};

using CommandFn = int (*)(MtdContext& ctx, const std::vector<std::string>& args);

struct Command {
  const char* name;
  const char* synopsis;  // the usage line after "torvmtd "
  CommandFn run;
  const char* scopes = "";  // what its calls need of the sign-in; login asks for all of them
};

// The scopes of every command, once each, space-separated.
std::string login_scopes();

// Every command, in the order the usage lists them.
const std::vector<Command>& commands();

// Runs `args` (without the program name); returns the exit status.
int run_torvmtd(MtdContext& ctx, const std::vector<std::string>& args);

// The options of a command: `--name value` for names in `with_value`,
// `--name` alone for those in `flags`. nullopt (after the usage message on
// ctx.err) for anything else.
using Options = std::map<std::string, std::string>;
std::optional<Options> parse_options(MtdContext& ctx, const std::string& command,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& with_value,
                                     const std::vector<std::string>& flags);

// The usage of one command on ctx.err; returns kExitUsage.
int usage(MtdContext& ctx, const std::string& command, const std::string& why);

// The connection from the user's settings, or nullptr after the message.
std::unique_ptr<hmrc::Connection> open_connection(MtdContext& ctx);

// The error's message (and field errors, HMRC's correlation ID) on ctx.err;
// returns kExitRefused.
int report(MtdContext& ctx, const hmrc::ApiError& e);

// The VAT registration number to use: --vrn when given, else the company's
// (--company NNN, default 1). nullopt after the message on ctx.err.
std::optional<std::string> vat_registration(MtdContext& ctx, const Options& o);

// The date `days` from ctx.today() (yyyy-mm-dd).
std::string date_from_today(MtdContext& ctx, int days);

// The commands of mtd/.
int run_login(MtdContext& ctx, const std::vector<std::string>& args);
int run_obligations(MtdContext& ctx, const std::vector<std::string>& args);
int run_view(MtdContext& ctx, const std::vector<std::string>& args);
int run_check_headers(MtdContext& ctx, const std::vector<std::string>& args);
// torvmtd itsa ... (mtd/itsa.cpp).
int run_itsa(MtdContext& ctx, const std::vector<std::string>& args);
// The commands of mtd/submit.cpp, which read and write the books.
int run_vat_submit(MtdContext& ctx, const std::vector<std::string>& args);
int run_vrn(MtdContext& ctx, const std::vector<std::string>& args);
// The VAT registration number company `company` of the books keeps;
// nullopt after the message on ctx.err (none kept, no such company, the
// books open in a session).
std::optional<std::string> company_vrn(MtdContext& ctx, int company);

}  // namespace torv::mtd
