// SPDX-License-Identifier: GPL-3.0-or-later
// The console kit's state for one program run: display state and attribute
// letters, keyboard settings, editor settings, the screen save buffer, and
// the services' file table and error state. Each program owns one Kit and
// passes it to every routine, so that runs can follow each other in a test.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torv {

using Text = std::string;  // CP437 bytes

inline constexpr bool kTrue = true;

// Key notation: what KEY70 returns.
inline const Text kKeyEnter = Text("^") + '\r';
inline const Text kKeyEsc = Text("^") + '\x1b';
inline const Text kKeyBackspace = Text("^") + '\x08';
inline const Text kKeyCtrlBackspace = Text("^") + '\x7f';
inline const Text kKeyTab = Text("^") + '\t';
inline const Text kKeyCtrlEnter = Text("^") + '\n';
inline const Text kKeyTimeout = Text("^") + '\0';
inline const Text kKeyF1 = "^;";
inline const Text kKeyF2 = "^<";
inline const Text kKeyHome = "^G";
inline const Text kKeyUp = "^H";
inline const Text kKeyPgUp = "^I";
inline const Text kKeyLeft = "^K";
inline const Text kKeyRight = "^M";
inline const Text kKeyEnd = "^O";
inline const Text kKeyDown = "^P";
inline const Text kKeyPgDn = "^Q";
inline const Text kKeyIns = "^R";
inline const Text kKeyDel = "^S";
inline const Text kKeyCtrlLeft = "^s";
inline const Text kKeyCtrlRight = "^t";
inline const Text kKeyCtrlEnd = "^u";
inline const Text kKeyCtrlHome = "^w";

// Attribute letter entry: colour pair and monochrome pair.
struct AttrEntry {
  std::int16_t colour_fg = 0, colour_bg = 0, mono_fg = 0, mono_bg = 0;
};

struct PopupSave {
  char handle = ' ';
  std::int16_t top = 0, left = 0, height = 0, width = 0;
  std::int16_t offset = 0;  // 1-based within the pop-up area
  std::int16_t size = 0;
};

struct HotKey {
  Text key;  // up to 2 characters, key notation; trailing blank ignored
  bool enabled = false;
};

// One entry of the file table.
struct FileEntry {
  std::string name;  // 64 characters, blank padded
  char mode = ' ';   // 'I', 'O', 'R' while open; blank when free
  std::int16_t handle = 0;  // the operating system's handle (shown in the listing)
  std::int16_t reclen = 0;
  int fd = -1;                      // platform file descriptor
  std::vector<std::uint8_t> transfer;  // the file's own record transfer buffer

  // ---- file layer (services/files.cpp) ----
  std::string path;                  // the whole name as opened (name holds 64)
  std::vector<std::uint8_t> ahead;   // read-ahead of a sequential input file
  std::size_t ahead_pos = 0;         // next unread byte of `ahead`
  bool ahead_end = false;            // the platform reported the end of file
  bool item_open = false;            // the last item read ended at a comma
  bool append = false;               // output written at write_pos (trace file)
  std::uint64_t write_pos = 0;
};

inline constexpr int kSaveBufferBytes = 40000;
inline constexpr int kPopupAreaOffset = 32000;
inline constexpr int kPopupAreaBytes = 8000;
inline constexpr int kMaxPopups = 33;
inline constexpr int kMaxFiles = 10;

struct KeyHelp;        // console/keyhelp.h
struct ServicesState;  // services/run_state.h

struct Kit {
  explicit Kit(Platform& platform) : p(&platform) {}
  Platform* p;
  Screen& scr() { return p->screen(); }

  // ---- display state and attribute letters ----
  std::int16_t colour = -1;            // -1 colour adapter, 0 monochrome
  std::uint16_t video_segment = 0xB800;
  std::array<AttrEntry, 26> attrs{};
  int remembered = 0;                  // index of the remembered letter
  AttrEntry redefine_save{};           // one-level save area of SCR165
  std::uint8_t fg = 7, bg = 0;         // current output colours
  std::uint8_t blink = 0;              // 80h when the foreground asked for blink
  std::uint8_t attr_byte() const {
    return static_cast<std::uint8_t>(blink | ((bg & 7) << 4) | (fg & 15));
  }

  // ---- screen save buffer ----
  std::vector<std::uint8_t> save_buffer = std::vector<std::uint8_t>(kSaveBufferBytes, 0);
  std::array<char, 8> slot_tag{};  // tags of slots 1..7 (index 0 unused)
  std::vector<PopupSave> popups;
  std::int16_t popup_next = 1;
  Text handle_map = Text(kMaxPopups, ' ');

  // ---- keyboard ----
  Text pending_keys;
  std::int16_t playback_file = 0;
  std::int16_t record_file = 0;
  std::int16_t input_timeout = 0;
  std::int16_t saver_delay = 0;
  std::int16_t saver_move = 0;
  // The keys of the current screen, shown by Alt+H (console/keyhelp.h);
  // none named: Alt+H is an ordinary key.
  const KeyHelp* key_help = nullptr;

  // ---- keyboard: platform side of playback and record (keyboard.cpp) ----
  // playback_file / record_file above are the on/off numbers; these are the
  // platform descriptors behind them and the playback read position.
  int playback_fd = -1;
  int record_fd = -1;
  std::uint64_t playback_pos = 0;
  std::uint64_t record_pos = 0;

  // ---- editor settings ----
  std::int16_t start_mode = 0;
  // Letters (upper case) that, typed while the text field still holds the
  // value it started with, replace the whole value as the first key of
  // start mode 0 does, whatever cursor keys came before: a one-letter
  // command over an offered value (the posting grid's D and I).
  Text whole_value_keys;
  std::int16_t case_mode = 0;
  bool cursor_past_end = false;
  Text pad = Text(2, '\0');
  Text mask;
  Text current_prompt;
  std::array<HotKey, 13> hot_keys{};  // entries 1..12
  std::int16_t exit_hot_key = 0;
  std::int16_t decimals = 2;
  char pence_mode = 'N';
  bool numlock_control = false;

  // ---- files and the I/O error dialog ----
  std::array<FileEntry, kMaxFiles + 1> files{};  // entry 0 is the blank template
  Text op_text;
  char error_flag = 'N';
  std::int16_t error_number = 0;
  Text program_name;
  std::int16_t trace_file = 0;
  // A read-only session (company/session.h): record files open for reading
  // only, and record writes are refused with error 70.
  bool read_only = false;
  // Record writes asked of the file layer in this run (FIL40, refused ones
  // too): a copy of a file read earlier is as the file while this stays.
  std::uint64_t record_writes = 0;

  // ---- company settings (company/company.cpp) ----
  // The system's "auto printer test" option, set when a company is opened:
  // the report output shows a printout on the screen when the printer is
  // not on-line.
  bool auto_printer_test = false;

  // ---- the services' part of this run (services/run_state.h) ----
  // Carried here for the layer above, which makes it on first use; the kit
  // does not look inside.
  std::shared_ptr<ServicesState> services;
};

}  // namespace torv
