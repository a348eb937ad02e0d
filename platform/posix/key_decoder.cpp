// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/key_decoder.h"

#include <cctype>
#include <vector>

#include "platform/cp437.h"

namespace torv {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
// Alt+H, the key help: the one Alt key the suite reads.
constexpr int kAltHScan = 35;
// A sequence this long without its final byte is noise, not a key.
constexpr std::size_t kMaxSequence = 64;

// PC extended keys and the scan codes the BIOS gives them with Shift, Ctrl
// and Alt held (enhanced keyboard).
struct ExtKey {
  std::uint8_t scan, shift, ctrl, alt;
};
constexpr ExtKey kExtKeys[] = {
    {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112},   {68, 93, 103, 113},   {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151},   {72, 72, 141, 152},   {73, 73, 132, 153},   {75, 75, 115, 155},
    {77, 77, 116, 157},   {79, 79, 117, 159},   {80, 80, 145, 160},   {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},
};

// Keys named by the final byte of CSI 1;m X and SS3 X.
struct LetterKey {
  char final;
  std::uint8_t scan;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71},
    {'F', 79}, {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62},
};

// Keys named by the number of CSI n~ (VT220, Linux console, rxvt).
struct NumberKey {
  int number;
  std::uint8_t scan;
};
constexpr NumberKey kNumberKeys[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},  {6, 81},  {7, 71},  {8, 79},
    {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63}, {17, 64}, {18, 65}, {19, 66},
    {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

// SS3 keys that are not in kLetterKeys: keypad keys in application mode and
// rxvt's Ctrl+arrows. `scan` 0 means the character `ch`.
struct Ss3Key {
  char final;
  std::uint8_t scan;
  char ch;
};
constexpr Ss3Key kSs3Keys[] = {
    {'M', 0, '\r'}, {'X', 0, '='},  {'j', 0, '*'},  {'k', 0, '+'},  {'l', 0, ','},
    {'m', 0, '-'},  {'n', 0, '.'},  {'o', 0, '/'},  {'p', 0, '0'},  {'q', 0, '1'},
    {'r', 0, '2'},  {'s', 0, '3'},  {'t', 0, '4'},  {'u', 0, '5'},  {'v', 0, '6'},
    {'w', 0, '7'},  {'x', 0, '8'},  {'y', 0, '9'},  {'a', 141, 0},  {'b', 145, 0},
    {'c', 116, 0},  {'d', 115, 0},
};

KeyDecode make(KeyDecode::Kind kind, std::size_t length, std::string key = {}) {
  KeyDecode d;
  d.kind = kind;
  d.length = length;
  d.key = std::move(key);
  return d;
}
KeyDecode partial() { return make(KeyDecode::kPartial, 0); }
KeyDecode unknown(std::size_t n) { return make(KeyDecode::kUnknown, n); }
KeyDecode unmapped(std::size_t n) { return make(KeyDecode::kUnmapped, n); }
KeyDecode char_key(std::size_t n, int c) {
  return make(KeyDecode::kKey, n, std::string(1, static_cast<char>(c)));
}
KeyDecode ext_key(std::size_t n, int scan) {
  std::string k(1, '\0');
  k.push_back(static_cast<char>(scan));
  return make(KeyDecode::kKey, n, k);
}

// Modifier parameter m = 1 + Shift 1, Alt 2, Ctrl 4, Meta 8 (kitty adds
// higher bits: Meta 32 reads as Alt, lock bits are ignored).
int mods_from_param(long m) {
  if (m < 2) return 0;
  long bits = m - 1;
  int mods = static_cast<int>(bits & 7);
  if (bits & (8 | 32)) mods |= kAlt;
  return mods;
}

int modified_scan(int scan, int mods) {
  for (const auto& e : kExtKeys) {
    if (e.scan != scan) continue;
    if (mods & kAlt) return e.alt;
    if (mods & kCtrl) return e.ctrl;
    if (mods & kShift) return e.shift;
    return e.scan;
  }
  return scan;
}

int control_byte(std::uint8_t b, std::uint8_t erase) {
  std::uint8_t backspace = erase == 0x08 ? 0x08 : 0x7F;
  if (b == backspace) return 8;
  if (b == 0x08 || b == 0x7F) return 127;
  return b;
}

// Numeric parameters of a CSI/SS3 sequence ("1;5", "97:65;2"); a missing
// field is -1. False when the text holds anything else.
bool parse_params(std::string_view p, std::vector<long>& out) {
  out.clear();
  long value = -1;
  bool in_sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;  // only the first sub-parameter counts
    } else if (c >= '0' && c <= '9') {
      if (in_sub) continue;
      if (value < 0) value = 0;
      if (value < 1000000) value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  out.push_back(value);
  return true;
}

long param(const std::vector<long>& p, std::size_t i, long dflt) {
  return i < p.size() && p[i] >= 0 ? p[i] : dflt;
}

// A key given by its code and modifiers (CSI 27;m;k~ and CSI k;m u).
KeyDecode code_key(std::size_t n, long k, long m) {
  int mods = mods_from_param(m);
  bool ctrl = (mods & kCtrl) != 0;
  if (k == 13) return char_key(n, ctrl ? 10 : 13);
  if (k == 10) return char_key(n, 10);
  if (k == 9) return (mods & kShift) && !ctrl ? ext_key(n, 15) : char_key(n, 9);
  if (k == 27) return char_key(n, 27);
  if (k == 8 || k == 127) return char_key(n, ctrl ? 127 : 8);
  if (k >= 32 && k < 127) {
    if ((mods & kAlt) && !ctrl && (k == 'h' || k == 'H')) return ext_key(n, kAltHScan);
    if (!ctrl) return char_key(n, static_cast<int>(k));
    if (k >= 'a' && k <= 'z') return char_key(n, static_cast<int>(k - 96));
    if (k >= '@' && k <= '_') return char_key(n, static_cast<int>(k - 64));
    return unknown(n);
  }
  if (k >= 0xE000 && k <= 0xF8FF) return unknown(n);  // kitty's functional keys
  if (k >= 128 && k <= 0x10FFFF) {
    int b = cp437_from_unicode(static_cast<char32_t>(k));
    return b < 0 ? unmapped(n) : char_key(n, b);
  }
  return unknown(n);
}

const LetterKey* find_letter(char f) {
  for (const auto& l : kLetterKeys)
    if (l.final == f) return &l;
  return nullptr;
}

KeyDecode csi_key(std::size_t n, std::string_view params, std::string_view inter, char final) {
  if (!inter.empty()) return unknown(n);
  if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' ||
                          params[0] == '?'))
    return unknown(n);  // replies and private forms, never keys
  std::vector<long> p;
  if (!parse_params(params, p)) return unknown(n);

  if (final == '~' || final == '^' || final == '$' || final == '@') {
    long number = param(p, 0, -1);
    if (final == '~' && number == 27) {
      if (p.size() < 3) return unknown(n);
      return code_key(n, param(p, 2, -1), param(p, 1, 1));
    }
    for (const auto& k : kNumberKeys) {
      if (k.number != number) continue;
      int mods = final == '~'   ? mods_from_param(param(p, 1, 1))
                 : final == '^' ? kCtrl
                 : final == '$' ? kShift
                                : kCtrl | kShift;
      return ext_key(n, modified_scan(k.scan, mods));
    }
    return unknown(n);
  }
  if (final == 'u') return code_key(n, param(p, 0, -1), param(p, 1, 1));
  if (final == 'Z') return ext_key(n, 15);  // Shift+Tab
  if (const LetterKey* l = find_letter(final)) {
    // CSI 1;m X, or the older CSI m X.
    long m = p.size() >= 2 ? param(p, 1, 1) : param(p, 0, 1);
    return ext_key(n, modified_scan(l->scan, mods_from_param(m)));
  }
  return unknown(n);
}

bool is_param(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_inter(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

KeyDecode decode_csi(std::string_view s, bool timed_out) {
  std::size_t n = s.size();
  if (n == 2) return timed_out ? unknown(2) : partial();
  if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (n == 3) return timed_out ? unknown(3) : partial();
    std::uint8_t c = static_cast<std::uint8_t>(s[3]);
    if (c >= 'A' && c <= 'E') return ext_key(4, 59 + (c - 'A'));
    return c < 0x20 ? unknown(3) : unknown(4);
  }
  std::size_t i = 2;
  while (i < n && is_param(static_cast<std::uint8_t>(s[i]))) ++i;
  std::size_t params_end = i;
  while (i < n && is_inter(static_cast<std::uint8_t>(s[i]))) ++i;
  if (i == n) return timed_out || n >= kMaxSequence ? unknown(n) : partial();
  std::uint8_t f = static_cast<std::uint8_t>(s[i]);
  if (!is_final(f)) return unknown(i);  // broken off: the byte starts afresh
  return csi_key(i + 1, s.substr(2, params_end - 2), s.substr(params_end, i - params_end),
                 static_cast<char>(f));
}

KeyDecode decode_ss3(std::string_view s, bool timed_out) {
  std::size_t n = s.size();
  std::size_t i = 2;
  // Some terminals put a modifier between SS3 and the key ("SS3 5P").
  while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';')) ++i;
  if (i == n) return timed_out || n >= kMaxSequence ? unknown(n) : partial();
  std::uint8_t f = static_cast<std::uint8_t>(s[i]);
  if (!is_final(f)) return unknown(i);
  std::size_t len = i + 1;
  std::vector<long> p;
  parse_params(s.substr(2, i - 2), p);
  long m = p.empty() ? 1 : param(p, p.size() - 1, 1);
  if (const LetterKey* l = find_letter(static_cast<char>(f)))
    return ext_key(len, modified_scan(l->scan, mods_from_param(m)));
  for (const auto& k : kSs3Keys) {
    if (k.final != static_cast<char>(f)) continue;
    return k.scan ? ext_key(len, k.scan) : char_key(len, k.ch);
  }
  return unknown(len);
}

KeyDecode decode_utf8(std::string_view s, bool timed_out) {
  std::uint8_t b0 = static_cast<std::uint8_t>(s[0]);
  std::size_t need;
  char32_t cp, least;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, cp = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, cp = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    return unmapped(1);
  }
  for (std::size_t j = 1; j < need; ++j) {
    if (j >= s.size()) return timed_out ? unmapped(s.size()) : partial();
    std::uint8_t b = static_cast<std::uint8_t>(s[j]);
    if ((b & 0xC0) != 0x80) return unmapped(j);
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return unmapped(need);
  int b = cp437_from_unicode(cp);
  return b < 0 ? unmapped(need) : char_key(need, b);
}

}  // namespace

KeyDecode decode_key(std::string_view bytes, bool timed_out, std::uint8_t erase) {
  std::uint8_t b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 == kEsc) {
    if (bytes.size() == 1) return timed_out ? char_key(1, 27) : partial();
    if (bytes[1] == '[') return decode_csi(bytes, timed_out);
    if (bytes[1] == 'O') return decode_ss3(bytes, timed_out);
    if (bytes[1] == 'h' || bytes[1] == 'H') return ext_key(2, kAltHScan);  // Alt as an ESC prefix
    return char_key(1, 27);  // Escape; the next byte is a key of its own
  }
  if (b0 == 0) return unknown(1);  // Ctrl+Space: no PC key of its own
  if (b0 < 0x20 || b0 == 0x7F) return char_key(1, control_byte(b0, erase));
  if (b0 < 0x7F) return char_key(1, b0);
  return decode_utf8(bytes, timed_out);
}

}  // namespace torv
