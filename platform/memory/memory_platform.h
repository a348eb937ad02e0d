// SPDX-License-Identifier: GPL-3.0-or-later
// In-memory platform for tests: a cell grid, scripted keys and clock steps,
// a clock that moves only when told to, a beep log, captured printer bytes
// and recorded hand-overs. Files live in a real directory chosen by the test.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/platform.h"

namespace torv {

// How a program run on the memory platform ended.
struct RunOutcome {
  bool ended = false;         // end_program was called
  int status = 0;             // its exit status
  bool handed_over = false;   // start_program succeeded
  std::string program;        // ... with this program
  std::vector<std::uint8_t> block;
  bool script_exhausted = false;  // waited for a key when none was left
};

class MemoryPlatform : public HostFilePlatform {
 public:
  // Files of drive C: live in `dir`; other drives as mapped.
  explicit MemoryPlatform(std::string dir, std::map<char, std::string> drives = {});
  ~MemoryPlatform() override;

  // ---- script ----
  // Queue raw keys: every character of `text` is one key.
  MemoryPlatform& keys(const std::string& text);
  // Queue one extended key by scan code (59 = F1, 72 = Up, ...).
  MemoryPlatform& ext(int scan);
  // Queue a pause: the clock moves by `seconds` while the program waits.
  MemoryPlatform& advance(double seconds);
  bool script_empty() const { return script_.empty(); }

  // ---- observation ----
  struct Beep {
    int hz;
    double seconds;
  };
  std::vector<Beep> beeps;
  int beep_count() const { return static_cast<int>(beeps.size()); }
  std::string printed;  // bytes written to the printer device
  // Row r (1-based) as text; cells 0 are shown as blanks.
  std::string row_text(int r);
  // 25 lines of text.
  std::string dump_text();
  // Attribute byte of a cell.
  std::uint8_t attr_at(int r, int c) { return screen_.attr(r, c); }

  // ---- settings and programs ----
  std::map<std::string, std::string> settings;
  std::vector<std::string> installed_programs = {"torvalen", "torvpost", "torv01", "torvinit"};
  std::vector<std::uint8_t> incoming_block;  // what take_handover returns
  int shell_runs = 0;
  std::function<void()> on_shell;  // runs in place of the shell
  double now = 8 * 3600.0;         // clock reading
  Date date{2026, 12, 20};
  std::string login = "tester";  // login_name
  std::string terminal = "tty1"; // terminal_name
  std::int64_t free_override = -2;  // when >= -1, free_bytes answers this

  // Runs `body` (a whole program) until it ends, hands over or runs out of
  // script; the memory platform's endings unwind to here. The session locks
  // the program holds stay held for the next run only after a hand-over (the
  // way tests chain programs with incoming_block); any other ending lets go
  // of them, as the end of a process does.
  RunOutcome run(const std::function<void()>& body);

  // Platform
  bool read_key(std::string& raw) override;
  void wait_input(double seconds) override;
  void tone(int hz, double seconds) override;
  double clock() override;
  Date today() override { return date; }
  // The date and clock above, read as UTC.
  std::int64_t utc_seconds() override;
  std::string login_name() override { return login; }
  std::string terminal_name() override { return terminal; }
  void sleep(double seconds) override;
  std::int64_t free_bytes(char drive) override;
  Status file_open(const std::string& name, OpenMode mode, int& fd) override;
  Status file_close(int fd) override;
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override;
  std::string shipped_file(const std::string& name) override;
  int printer_status() override { return !printer_online ? 0 : printer_selected ? 0x90 : 0x80; }
  bool printer_online = true;    // a printer is set up
  bool printer_selected = true;  // ... and on-line
  // What the printer says next (take_printer_message), set by a test.
  std::string printer_message;
  std::string take_printer_message() override {
    std::string said;
    said.swap(printer_message);
    return said;
  }
  std::optional<std::string> setting(const std::string& name) override;
  void set_setting(const std::string& name, const std::string& value) override {
    settings[name] = value;
  }
  std::vector<std::uint8_t> take_handover() override;
  Status start_program(const std::string& program,
                       const std::vector<std::uint8_t>& block) override;
  std::string program_directory() override { return program_dir; }
  void say_at_end(const std::string& line) override { said_at_end += line + "\n"; }
  [[noreturn]] void end_program(int status) override;
  int run_shell() override;
  // Where the installed programs are said to be looked for, and the lines
  // said for the error output at the end.
  std::string program_dir = "/opt/torvalen/bin";
  std::string said_at_end;

  // Directory searched for shipped data files (screen images, PRINTERS.DRV).
  std::string share_dir;

 private:
  struct Event {
    std::string key;       // non-empty: a key
    double seconds = 0;    // else: a pause
  };
  std::deque<Event> script_;
  std::string dir_;
};

}  // namespace torv
