// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/chaintest/chaintest.h"

#include <cstdio>

#include "console/keyboard.h"
#include "console/screen.h"
#include "services/chain.h"
#include "services/program.h"

namespace torv {
namespace {

// Every field of the block gets a value, so that one lost or changed byte
// shows in the digest.
void fill(SharedState& s, int generation) {
  // Balances cover negative values and values just below the signed 32-bit limit of 2147483647.
  for (int i = 0; i < 5; ++i) {
    s.bank[i] = {"Bank " + std::to_string(i + 1), -1000 * (i + 1), 'Y', 'S',
                 static_cast<std::int16_t>(i + 1), static_cast<std::int16_t>(20 + i)};
    s.cash[i] = {"Cash " + std::to_string(i + 1), 2147483000 + i, 'N', 'A',
                 static_cast<std::int16_t>(6 + i), static_cast<std::int16_t>(-1)};
  }
  s.control_file = 1;
  s.tran_file = 2;
  s.page_file = 3;
  s.nominal_file = 4;
  s.vatrate_file = 5;
  s.extension = {'.', '0', '4', '2'};
  s.unused = {0xAB, 0xCD};
  s.data_drive = "D:";
  // The cast keeps the low byte: at i = 37 with generation 1, 260 is stored as 4.
  for (std::size_t i = 0; i < s.control_record.size(); ++i)
    s.control_record[i] = static_cast<std::uint8_t>(i * 7 + generation);
  s.control_rec_no = 42;
  s.control_rec_count = 101;
  for (std::size_t i = 0; i < s.page_record.size(); ++i)
    s.page_record[i] = static_cast<std::uint8_t>(255 - i);
  s.page_rec_no = 9;
  s.last_page_no = 9999;
  s.next_free_page = 31;
  s.next_free_tran = 32767;
  s.receipts_nominal = 1;
  s.payments_nominal = 151;
  s.started = "Y";
  s.selector = "N" + std::to_string(generation);
  s.control_drive = "D:";
  s.extension_text = ".042";
  s.data_path = "C:\\BOOKS";
  // 0x82 lies outside ASCII, so a character conversion on the way would change the digest.
  s.company_name = "Caf\x82 & Co";
  s.heading1 = "Cash Book";
  s.heading2 = "v4.50";
  s.run_date = "29.02.00";
  s.auto_printer_test = "N";
  s.auto_number_lock = "Y";
  s.printer_code = "3";
  s.screen_type = "C";
  s.printout_dest = -1;
}

// The digest covers the state packed again, not the raw incoming bytes.
void show_state(Kit& k, const SharedState& s, const std::string& name) {
  SCR05(k, 5, 1, 9, 80, 0x07);
  SCR30(k, 5, 1, "~g~" + name + " received block " + block_digest(pack_shared_state(s)));
  SCR30(k, 6, 1, "started=[" + s.started + "] selector=[" + s.selector + "] date=[" +
                     s.run_date + "] company=[" + s.company_name + "]");
  SCR30(k, 7, 1, "keys: n next program, m missing program, q quit");
}

}  // namespace

std::string block_digest(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  // Unsigned arithmetic wraps modulo 2^32, as the hash requires.
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  char out[24];
  std::snprintf(out, sizeof out, "%08x/%zu", h, bytes.size());
  return out;
}

void chaintest_program(Platform& p, const std::string& name) {
  Kit k(p);
  SharedState s;
  program_start(k, s, name);  // no clearing: the screen came along
  show_state(k, s, name);
  for (;;) {
    Text key = KEY70(k);
    if (key == "q") k.p->end_program(0);
    if (key != "n" && key != "m") continue;
    // Selector "N4" gives 5; an empty or one-character selector starts at 1.
    int generation = s.selector.size() > 1 ? std::stoi(s.selector.substr(1)) + 1 : 1;
    fill(s, generation);
    const Text next =
        key == "m" ? "TORVCHAINC" : (name == "TORVCHAINA" ? "TORVCHAINB" : "TORVCHAINA");
    SCR05(k, 3, 1, 3, 80, 0x07);
    SCR30(k, 3, 1, "~g~" + name + " sent block " + block_digest(pack_shared_state(s)) +
                       " to " + next);
    close_all_files(k);
    TORVCHAN(k, next, s);
  }
}

}  // namespace torv
