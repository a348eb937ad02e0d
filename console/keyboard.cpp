// SPDX-License-Identifier: GPL-3.0-or-later
// Key input through the platform: planted keys, playback and record files,
// the one-shot time-out, the screen saver, the keyboard flags and VAR25.
#include "console/keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"

namespace torv {
namespace {

// Settings through which playback and recording carry on across a hand-over.
constexpr const char* kPlaybackPosSetting = "TORV_KEYS_IN_POS";
constexpr const char* kRecordAppendSetting = "TORV_KEYS_OUT_APPEND";

constexpr double kDay = 86400.0;
constexpr double kMaxWait = 0.25;  // longest single wait, so clock jumps are noticed
constexpr int kDefaultSaverMove = 10;

// Seconds from `start` to `now` on the seconds-since-midnight clock.
double since(double now, double start) {
  double d = std::fmod(now - start, kDay);
  return d < 0 ? d + kDay : d;
}

// Whole seconds from a whole-second start, across midnight.
int whole_since(double now, double whole_start) {
  return static_cast<int>(since(std::floor(now), whole_start) + 0.5);
}

void close_playback(Kit& k) {
  if (k.playback_fd >= 0) k.p->file_close(k.playback_fd);
  k.playback_fd = -1;
  k.playback_file = 0;
  k.playback_pos = 0;
}

void close_record(Kit& k) {
  if (k.record_fd >= 0) k.p->file_close(k.record_fd);
  k.record_fd = -1;
  k.record_file = 0;
}

bool playback_byte(Kit& k, char& c) {
  std::uint8_t b = 0;
  std::size_t got = 0;
  if (!k.p->file_pread(k.playback_fd, k.playback_pos, &b, 1, got).ok() || got != 1) return false;
  ++k.playback_pos;
  c = static_cast<char>(b);
  return true;
}

bool playback_at_end(Kit& k) {
  std::uint64_t size = 0;
  if (!k.p->file_size(k.playback_fd, size).ok()) return true;
  return k.playback_pos >= size;
}

// One raw key from the playback file; false (and playback off) at its end.
bool read_playback(Kit& k, Text& raw) {
  char c = 0;
  if (k.playback_fd < 0 || !playback_byte(k, c)) {
    close_playback(k);
    return false;
  }
  raw.assign(1, c);
  if (c == '\0' && playback_byte(k, c)) raw.push_back(c);
  if (playback_at_end(k)) close_playback(k);
  return true;
}

void record_key(Kit& k, const Text& raw) {
  // A time-out is the single character 0; written alone it would join the
  // next key into an extended key on playback, so it goes out as 0 + 0,
  // which plays back as the time-out again.
  Text bytes = raw;
  if (bytes.size() == 1 && bytes[0] == '\0') bytes.push_back('\0');
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!k.p->file_pwrite(k.record_fd, k.record_pos, data, bytes.size()).ok()) {
    close_record(k);
    return;
  }
  k.record_pos += bytes.size();
}

void run_saver(Kit& k) {
  Screen& s = k.scr();
  const int row0 = s.row, col0 = s.col;
  const bool visible0 = s.cursor_visible;
  SCR95(k, "-n");
  SCR60(k, 0);
  k.slot_tag[7] = 'B';
  SCR05(k, 1, 1, kRows, kCols, k.attr_byte());
  s.row = 1;
  s.col = 1;
  SCR15(k);  // a blinking cursor would mark the blank screen too
  VAR05(k);
  int row = 24;
  double last_move = std::fmod(k.p->clock() - 11 + kDay, kDay);
  const double move = std::max<int>(k.saver_move, 0);
  for (;;) {
    double now = k.p->clock();
    if (since(now, last_move) > move) {
      SCR30(k, row, 19, Text(42, ' '));
      SCR30(k, row + 1, 26, Text(24, ' '));
      row += 11;
      if (row > 24) row = 1;
      SCR30(k, row, 19, "Screen has been erased to prevent burn-out");
      SCR30(k, row + 1, 26, "Press any key to restart");
      last_move = now;
    }
    Text discarded;
    if (k.p->read_key(discarded)) break;
    double left = move - since(k.p->clock(), last_move) + 1e-3;
    k.p->wait_input(std::clamp(left, 1e-3, kMaxWait));
  }
  s.row = row0;
  s.col = col0;
  s.cursor_visible = visible0;
  SCR95(k, "");
  SCR115(k, 0);
}

// Waits at the keyboard with the time-out and the saver; the raw key, or
// the single character 0 when the time-out expired.
Text wait_keyboard(Kit& k) {
  double start = std::floor(k.p->clock());
  for (;;) {
    Text raw;
    const bool got = k.p->read_key(raw);
    const int elapsed = whole_since(k.p->clock(), start);
    if (k.input_timeout > 0 && elapsed > k.input_timeout) return Text(1, '\0');
    if (k.saver_delay > 0 && elapsed > k.saver_delay) {
      run_saver(k);
      start = std::floor(k.p->clock());
      continue;
    }
    if (got && !raw.empty()) return raw;
    // Sleep until the next whole second that can end the wait, at most kMaxWait.
    double wait = kMaxWait;
    const double now = k.p->clock();
    auto until = [&](int limit) {
      double deadline = start + limit + 1;
      return since(deadline, now) + 1e-6;
    };
    if (k.input_timeout > 0) wait = std::min(wait, until(k.input_timeout));
    if (k.saver_delay > 0) wait = std::min(wait, until(k.saver_delay));
    k.p->wait_input(std::max(wait, 1e-3));
  }
}

// One key in key notation from the pending keys, playback or the keyboard.
Text next_key(Kit& k) {
  Text raw;
  if (!k.pending_keys.empty()) {
    raw.assign(1, k.pending_keys[0]);
  } else if (k.playback_file == 0 || !read_playback(k, raw)) {
    raw = wait_keyboard(k);
  }
  const auto first = static_cast<unsigned char>(raw[0]);
  Text result = (first < 32 || first == 127) ? Text("^") + raw.back() : raw;
  if (k.record_file != 0 && k.pending_keys.empty()) record_key(k, raw);
  if (!k.pending_keys.empty()) k.pending_keys.erase(0, 1);
  return result;
}

}  // namespace

Text KEY70(Kit& k) {
  Text key = next_key(k);
  // Alt+H on a screen that names its keys shows them; the screen then
  // waits for its key as before.
  while (key == kKeyHelp && show_key_help(k)) key = next_key(k);
  k.input_timeout = 0;
  return key;
}

bool KEY15(Kit& k) { return (k.p->kbd_flags & kFlagNumLock) != 0; }

void KEY40(Kit& k) { k.p->kbd_flags |= kFlagNumLock; }

void KEY35(Kit& k) { k.p->kbd_flags &= static_cast<std::uint8_t>(~kFlagNumLock); }

bool KEY65(Kit& k) { return (k.p->kbd_flags & kFlagInsert) != 0; }

bool esc_waiting(Kit& k) {
  std::string raw;
  bool got = k.p->read_key(raw);
  if (!got && k.p->keys_pending()) {
    // A lone Esc becomes a key only when its sequence time-out has passed;
    // waiting for it here keeps it from reaching the screen after the run.
    // The longest wait for a lone Esc to become a key: its sequence time-out.
    k.p->wait_input(0.1);
    got = k.p->read_key(raw);
  }
  return got && raw.size() == 1 && raw[0] == '\x1b';
}

void VAR25(Kit& k, int seconds) {
  const int n = std::abs(seconds);
  const double start = k.p->clock();
  const double duration = std::round(start + n) - start;
  k.p->flush();  // whatever the wait is for must be on show
  for (;;) {
    if (k.playback_file != 0) return;
    Text raw;
    const bool got = k.p->read_key(raw);
    if (seconds < 0 && got) return;
    const double left = duration - since(k.p->clock(), start);
    if (left <= 0) return;
    // A positive wait is plain time; only a negative one listens for keys.
    if (seconds < 0)
      k.p->wait_input(std::min(left, kMaxWait));
    else
      k.p->sleep(std::min(left, kMaxWait));
  }
}

void apply_keyboard_settings(Kit& k) {
  // A program started by hand-over goes on where the previous one stopped:
  // playback from its position, recording appended.
  const auto pos = k.p->setting(kPlaybackPosSetting);
  const auto append = k.p->setting(kRecordAppendSetting);
  const bool played_out = pos && *pos == "end";
  if (auto in = k.p->setting("TORV_KEYS_IN"); in && !in->empty() && !played_out) {
    close_playback(k);
    int fd = -1;
    std::uint64_t start = pos && !pos->empty() ? std::strtoull(pos->c_str(), nullptr, 10) : 0;
    if (k.p->file_open(*in, OpenMode::Input, fd).ok()) {
      k.playback_fd = fd;
      k.playback_file = 1;
      k.playback_pos = start;
    }
  }
  if (auto out = k.p->setting("TORV_KEYS_OUT"); out && !out->empty()) {
    close_record(k);
    int fd = -1;
    const bool keep = append && *append == "1";
    if (k.p->file_open(*out, keep ? OpenMode::Random : OpenMode::Output, fd).ok()) {
      k.record_fd = fd;
      k.record_file = 1;
      std::uint64_t size = 0;
      k.record_pos = keep && k.p->file_size(fd, size).ok() ? size : 0;
    }
  }
  if (auto saver = k.p->setting("TORV_SAVER"); saver && !saver->empty()) {
    long v = std::strtol(saver->c_str(), nullptr, 10);
    if (v > 0) {
      k.saver_delay = static_cast<std::int16_t>(std::min<long>(v, 32767));
      if (k.saver_move <= 0) k.saver_move = kDefaultSaverMove;
    }
  }
}

void keyboard_before_handover(Kit& k) {
  k.p->set_setting(kPlaybackPosSetting,
                   k.playback_file != 0 ? std::to_string(k.playback_pos) : "end");
  k.p->set_setting(kRecordAppendSetting, "1");
}

void close_key_files(Kit& k) {
  close_playback(k);
  close_record(k);
}

}  // namespace torv
