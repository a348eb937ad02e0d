// SPDX-License-Identifier: GPL-3.0-or-later
// Printed bytes to PDF pages (through cairo's PDF surface, written to
// memory) and to plain text.
#include "services/page_files.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <vector>

#include "platform/cp437.h"

namespace torv {
namespace {

// A4 in points and the printed page's grid on it.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr int kLinesPerPage = 66;
constexpr double kLinePitch = 12.0;  // 6 lines an inch
constexpr double kPica = 7.2;        // 10 characters an inch
constexpr double kCondensed = 72.0 / 17.1;
constexpr double kLeft = (kPageWidth - 80 * kPica) / 2;
constexpr double kTop = (kPageHeight - kLinesPerPage * kLinePitch) / 2;
// The baseline sits this far below the top of its line.
constexpr double kBaseline = 9.5;
constexpr const char* kFont = "DejaVu Sans Mono";

// One stretch of a line printed in one pitch.
struct Run {
  double x = 0;      // points from the left margin
  double pitch = 0;  // width of one character
  std::string utf8;
};
struct Line {
  std::vector<Run> runs;
  std::string text;  // the characters in order, for the text form
};
using Page = std::vector<Line>;

// Splits the printed bytes into pages and lines, following the codes.
std::vector<Page> read_pages(const std::string& b) {
  std::vector<Page> pages(1);
  pages.back().emplace_back();
  bool wide = false, condensed = false;
  double x = 0;
  bool run_open = false;
  auto line = [&]() -> Line& { return pages.back().back(); };
  auto end_run = [&] { run_open = false; };
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(b[i]);
    switch (c) {
      case '\r':
        x = 0;
        end_run();
        continue;
      case '\n':
        pages.back().emplace_back();
        x = 0;
        end_run();
        continue;
      case '\f':
        pages.emplace_back();
        pages.back().emplace_back();
        x = 0;
        end_run();
        continue;
      case 14:  // SO: double width
        wide = true;
        end_run();
        continue;
      case 20:  // DC4
        wide = false;
        end_run();
        continue;
      case 15:  // SI: condensed
        condensed = true;
        end_run();
        continue;
      case 18:  // DC2
        condensed = false;
        end_run();
        continue;
      case kEsc: {
        if (i + 1 >= b.size()) continue;
        const char what = b[++i];
        if (what == 15) {
          condensed = true;
        } else if ((what == 'W' || what == 'w') && i + 1 < b.size()) {
          const char v = b[++i];
          wide = (v == '1' || v == 1);
        } else if (i + 1 < b.size()) {
          ++i;  // one parameter byte
        }
        end_run();
        continue;
      }
      default:
        break;
    }
    if (c < 32 || c == 127) continue;  // other controls print nothing
    const double pitch = (condensed ? kCondensed : kPica) * (wide ? 2 : 1);
    Line& l = line();
    if (!run_open) {
      l.runs.push_back(Run{x, pitch, {}});
      run_open = true;
    }
    std::string ch;
    append_utf8(ch, c == 0xFF ? U' ' : cp437_to_unicode(c));
    l.runs.back().utf8 += ch;
    l.text += ch;
    x += pitch;
  }
  // The form feed that ends the last page opens no page of its own.
  if (pages.size() > 1 && pages.back().size() == 1 && pages.back().front().text.empty() &&
      pages.back().front().runs.empty())
    pages.pop_back();
  return pages;
}

cairo_status_t to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool pdf_from_print(const std::string& printed, std::string& pdf, std::string& error) {
  pdf.clear();
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(to_string, &pdf, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The font's own advance, so that a character fills its cell exactly.
  cairo_set_font_size(cr, 1);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  const double advance = m.x_advance > 0 ? m.x_advance : 0.6;
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Page& page : read_pages(printed)) {
    int row = 0;
    for (const Line& line : page) {
      // Lines past the sheet's 66 go on at its foot rather than off it.
      const double y = kTop + std::min(row, kLinesPerPage - 1) * kLinePitch + kBaseline;
      for (const Run& run : line.runs) {
        cairo_matrix_t fm;
        cairo_matrix_init_scale(&fm, run.pitch / advance, kLinePitch);
        cairo_set_font_matrix(cr, &fm);
        cairo_move_to(cr, kLeft + run.x, y);
        cairo_show_text(cr, run.utf8.c_str());
      }
      ++row;
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(st);
    pdf.clear();
    return false;
  }
  return true;
}

std::string text_from_print(const std::string& printed) {
  std::string out;
  const std::vector<Page> pages = read_pages(printed);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += '\f';
    const Page& page = pages[p];
    // A page's last line is the one its form feed followed: no line of its own.
    std::size_t n = page.size();
    if (n > 0 && page[n - 1].text.empty()) --n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string t = page[i].text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out += t;
      out += '\n';
    }
  }
  return out;
}

}  // namespace torv
