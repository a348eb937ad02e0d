// SPDX-License-Identifier: GPL-3.0-or-later
// The suite on a Linux terminal: screen memory shown through the presenter,
// keys decoded from what the terminal sends, bell and clock, host files and
// drives, the printer seam, exec hand-over with the envelope, and the shell.
// main() builds one through program_main; nothing else calls the OS.
#pragma once

#include <termios.h>

#include <map>
#include <string>

#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/posix/presenter.h"
#include "platform/posix/printer.h"

namespace torv {

// Terminal kind from TERM and NO_COLOR (either may be null): monochrome when
// NO_COLOR is set or the terminal has no colours (dumb, vt100 and the like).
TerminalKind detect_terminal(const char* term, const char* no_color);

// Raw mode derived from the user's modes: no echo, no line editing, no
// signals from keys (Ctrl+C is a key), no CR/LF translation, 8 bits.
termios raw_modes(const termios& cooked);
// Line editing, echo, key signals and CR/LF translation switched on.
termios sane_modes(const termios& t);

class PosixPlatform : public HostFilePlatform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  // Takes over the terminal: takes the hand-over envelope if one came,
  // enters raw mode and the alternate screen. Fails when there is no tty.
  // `terminal` names the tty to use; -1 is the controlling terminal.
  Status start(int terminal = -1);
  // Puts the terminal back as the user had it (cooked modes, cursor shown,
  // main screen). Safe to call more than once.
  void restore_terminal();

  // Platform
  void flush() override;
  bool keys_pending() override;
  bool read_key(std::string& raw) override;
  void wait_input(double seconds) override;
  void tone(int hz, double seconds) override;
  double clock() override;
  Date today() override;
  std::int64_t utc_seconds() override;
  std::string login_name() override;
  std::string terminal_name() override;
  void sleep(double seconds) override;
  Status file_open(const std::string& name, OpenMode mode, int& fd) override;
  Status file_close(int fd) override;
  std::string shipped_file(const std::string& name) override;
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override;
  int printer_status() override;
  std::string take_printer_message() override;
  std::optional<std::string> setting(const std::string& name) override;
  void set_setting(const std::string& name, const std::string& value) override;
  std::vector<std::uint8_t> take_handover() override;
  Status start_program(const std::string& program,
                       const std::vector<std::uint8_t>& block) override;
  std::string program_directory() override { return exe_dir_; }
  void say_at_end(const std::string& line) override;
  [[noreturn]] void end_program(int status) override;
  int run_shell() override;

 private:
  void enter_drawing_mode(bool send_setup);
  void service_signals();
  void write_out(const std::string& bytes);
  void read_available();
  void bell();
  bool key_ready() const;
  // Decodes the next whole key of the typed bytes (a lone Esc once the
  // sequence wait is over); false when none is complete yet.
  bool next_key(std::string& raw);
  void read_size();
  // Lets go of the command started by printer_status and not yet used.
  void drop_started_printer();

  int tty_ = -1;
  bool active_ = false;         // raw mode and alternate screen are on
  bool extended_keys_ = false;  // modifyOtherKeys asked for
  termios cooked_{};            // the user's modes, put back at the end
  termios raw_{};
  Presenter presenter_;
  std::string exe_dir_;
  std::string input_;            // bytes read, not yet decoded
  double partial_since_ = -1;    // monotonic time an incomplete sequence was first seen
  std::vector<std::uint8_t> handover_;
  std::map<int, PrinterHandle> printers_;
  // The printer command printer_status started for the print that follows
  // (for the destination named), and what the printer last said.
  std::optional<PrinterHandle> started_printer_;
  std::string started_for_;
  std::string printer_message_;
  std::string end_words_;  // for the error output at the end (say_at_end)
};

}  // namespace torv
