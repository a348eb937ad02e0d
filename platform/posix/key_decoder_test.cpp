// SPDX-License-Identifier: GPL-3.0-or-later
// The key decoder: what terminals send, in all their forms, becomes the PC
// key the suite expects; partial and unknown sequences never leak as text.
#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

namespace torv {
namespace {

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
std::string chr(int c) { return std::string(1, static_cast<char>(c)); }

struct Case {
  const char* what;
  std::string bytes;
  std::string key;
};

TEST(KeyDecoder, TerminalFormsGiveThePcKey) {
  const Case cases[] = {
      {"F1 xterm SS3", "\x1bOP", ext(59)},
      {"F1 old xterm/rxvt", "\x1b[11~", ext(59)},
      {"F1 Linux console", "\x1b[[A", ext(59)},
      {"F4 SS3", "\x1bOS", ext(62)},
      {"F5 Linux console", "\x1b[[E", ext(63)},
      {"F5", "\x1b[15~", ext(63)},
      {"F6", "\x1b[17~", ext(64)},
      {"F10", "\x1b[21~", ext(68)},
      {"Up normal", "\x1b[A", ext(72)},
      {"Up application", "\x1bOA", ext(72)},
      {"Down", "\x1b[B", ext(80)},
      {"Right", "\x1b[C", ext(77)},
      {"Left application", "\x1bOD", ext(75)},
      {"Home xterm", "\x1b[H", ext(71)},
      {"Home application", "\x1bOH", ext(71)},
      {"Home VT220/tmux", "\x1b[1~", ext(71)},
      {"Home rxvt", "\x1b[7~", ext(71)},
      {"End xterm", "\x1b[F", ext(79)},
      {"End VT220/tmux", "\x1b[4~", ext(79)},
      {"End rxvt", "\x1b[8~", ext(79)},
      {"PgUp", "\x1b[5~", ext(73)},
      {"PgDn", "\x1b[6~", ext(81)},
      {"Ins", "\x1b[2~", ext(82)},
      {"Del", "\x1b[3~", ext(83)},
      {"Ctrl+Left", "\x1b[1;5D", ext(115)},
      {"Ctrl+Right", "\x1b[1;5C", ext(116)},
      {"Ctrl+End", "\x1b[1;5F", ext(117)},
      {"Ctrl+Home", "\x1b[1;5H", ext(119)},
      {"Ctrl+Left rxvt", "\x1bOd", ext(115)},
      {"Ctrl+Right rxvt", "\x1bOc", ext(116)},
      {"Ctrl+End rxvt", "\x1b[8^", ext(117)},
      {"Ctrl+Home rxvt", "\x1b[7^", ext(119)},
      {"Ctrl+Del", "\x1b[3;5~", ext(147)},
      {"Shift+Left is Left", "\x1b[1;2D", ext(75)},
      {"Shift+F1", "\x1b[1;2P", ext(84)},
      {"Ctrl+F5", "\x1b[15;5~", ext(98)},
      {"Alt+F10", "\x1b[21;3~", ext(113)},
      {"Shift+Tab", "\x1b[Z", ext(15)},
      {"Alt+H as ESC h", "\x1bh", ext(35)},
      {"Alt+Shift+H as ESC H", "\x1bH", ext(35)},
      {"Alt+H CSI u", "\x1b[104;3u", ext(35)},
      {"Alt+H modifyOtherKeys", "\x1b[27;3;104~", ext(35)},
      {"Alt+Ctrl+H is not the help", "\x1b[104;7u", chr(8)},
      {"keypad Enter", "\x1bOM", "\r"},
      {"Enter", "\r", "\r"},
      {"Ctrl+J", "\n", "\n"},
      {"Ctrl+Enter modifyOtherKeys", "\x1b[27;5;13~", "\n"},
      {"Ctrl+Enter CSI u", "\x1b[13;5u", "\n"},
      {"Shift+Enter CSI u", "\x1b[13;2u", "\r"},
      {"Ctrl+Backspace CSI u", "\x1b[127;5u", chr(127)},
      {"Esc kitty", "\x1b[27u", chr(27)},
      {"Ctrl+A CSI u", "\x1b[97;5u", chr(1)},
      {"Tab", "\t", "\t"},
      {"Ctrl+C is a key", "\x03", chr(3)},
      {"Ctrl+Z is a key", "\x1a", chr(26)},
      {"letter", "a", "a"},
      {"tilde", "~", "~"},
      {"pound sign", "\xc2\xa3", chr(0x9C)},
      {"e acute", "\xc3\xa9", chr(0x82)},
      {"box corner typed", "\xe2\x95\x94", chr(0xC9)},
      {"non-breaking space", "\xc2\xa0", chr(0xFF)},
  };
  for (const auto& c : cases) {
    KeyDecode d = decode_key(c.bytes, false, 0x7F);
    EXPECT_EQ(d.kind, KeyDecode::kKey) << c.what;
    EXPECT_EQ(d.key, c.key) << c.what;
    EXPECT_EQ(d.length, c.bytes.size()) << c.what;
  }
}

TEST(KeyDecoder, BackspacePairFollowsTheEraseByte) {
  // The terminal's erase byte is the PC's Backspace, the other its Ctrl+Backspace.
  EXPECT_EQ(decode_key("\x7f", false, 0x7F).key, chr(8));
  EXPECT_EQ(decode_key("\x08", false, 0x7F).key, chr(127));
  EXPECT_EQ(decode_key("\x08", false, 0x08).key, chr(8));
  EXPECT_EQ(decode_key("\x7f", false, 0x08).key, chr(127));
  // An erase byte that is neither (or disabled) leaves DEL as Backspace.
  EXPECT_EQ(decode_key("\x7f", false, 0x00).key, chr(8));
  EXPECT_EQ(decode_key("\x15", false, 0x15).key, chr(0x15));
}

TEST(KeyDecoder, LoneEscapeWaitsThenIsEscape) {
  EXPECT_EQ(decode_key("\x1b", false, 0x7F).kind, KeyDecode::kPartial);
  KeyDecode d = decode_key("\x1b", true, 0x7F);
  EXPECT_EQ(d.kind, KeyDecode::kKey);
  EXPECT_EQ(d.key, chr(27));
  // Escape twice is two Escapes, not one Alt key.
  d = decode_key("\x1b\x1b", false, 0x7F);
  EXPECT_EQ(d.key, chr(27));
  EXPECT_EQ(d.length, 1u);
  // Escape followed by a letter: Escape, and the letter is decoded afresh.
  d = decode_key("\x1bx", false, 0x7F);
  EXPECT_EQ(d.key, chr(27));
  EXPECT_EQ(d.length, 1u);
}

TEST(KeyDecoder, IncompleteSequencesWaitAndAreDroppedWhole) {
  const std::string starts[] = {"\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\x1b[27;5;1", "\xc2",
                                "\xe2\x95"};
  for (const auto& s : starts) {
    EXPECT_EQ(decode_key(s, false, 0x7F).kind, KeyDecode::kPartial) << s.size();
    KeyDecode d = decode_key(s, true, 0x7F);
    EXPECT_NE(d.kind, KeyDecode::kKey) << s.size();
    EXPECT_EQ(d.length, s.size());
  }
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const std::string seqs[] = {
      "\x1b[1;5E",      // keypad 5 with Ctrl
      "\x1b[99~",       // no such key number
      "\x1b[?1;2c",     // a device attributes reply
      "\x1b[>0;95;0c",  // secondary reply
      "\x1b[2 q",       // intermediate byte
      "\x1bOE",         // keypad begin
      "\x1b[[Z",        // not a console F key
      "\x1b[57399u",    // kitty functional key
  };
  for (const auto& s : seqs) {
    KeyDecode d = decode_key(s + "x", false, 0x7F);
    EXPECT_EQ(d.kind, KeyDecode::kUnknown) << s.substr(1);
    EXPECT_EQ(d.length, s.size()) << s.substr(1);
  }
  // A sequence broken off by a new ESC is dropped up to it; the new one counts.
  std::string broken = "\x1b[1;\x1b[A";
  KeyDecode d = decode_key(broken, false, 0x7F);
  EXPECT_EQ(d.kind, KeyDecode::kUnknown);
  EXPECT_EQ(d.length, 4u);
  d = decode_key(broken.substr(4), false, 0x7F);
  EXPECT_EQ(d.key, ext(72));
  // NUL (Ctrl+Space) has no key of its own.
  EXPECT_EQ(decode_key(std::string(1, '\0'), false, 0x7F).kind, KeyDecode::kUnknown);
}

TEST(KeyDecoder, TextWithoutAPcCharacterIsDroppedWithABeep) {
  const std::string texts[] = {"\xe2\x82\xac",      // euro sign
                               "\xe2\x98\xba",      // smiley: a ROM glyph, not typed text
                               "\xf0\x9f\x98\x80",  // emoji
                               "\xc0\xaf",          // overlong
                               "\x80",              // stray continuation
                               "\xff"};
  for (const auto& t : texts) {
    KeyDecode d = decode_key(t, false, 0x7F);
    EXPECT_EQ(d.kind, KeyDecode::kUnmapped) << t.size();
    EXPECT_GE(d.length, 1u);
  }
  // A lead byte followed by a non-continuation drops only the lead.
  KeyDecode d = decode_key("\xc3" "a", false, 0x7F);
  EXPECT_EQ(d.kind, KeyDecode::kUnmapped);
  EXPECT_EQ(d.length, 1u);
  EXPECT_EQ(decode_key("\x1b[8364u", false, 0x7F).kind, KeyDecode::kUnmapped);
}

TEST(KeyDecoder, BackToBackKeysDecodeOneAtATime) {
  std::string input = "\x1bOPa\x1b[1;5D\r";
  std::vector<std::string> keys;
  std::string_view rest = input;
  while (!rest.empty()) {
    KeyDecode d = decode_key(rest, false, 0x7F);
    ASSERT_EQ(d.kind, KeyDecode::kKey);
    keys.push_back(d.key);
    rest.remove_prefix(d.length);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{ext(59), "a", ext(115), "\r"}));
}

}  // namespace
}  // namespace torv
