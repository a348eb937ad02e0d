// SPDX-License-Identifier: GPL-3.0-or-later
// Screen image files: FDh mark, segment, offset, byte count, then the
// screen cells (character, attribute), 160 bytes a row. Used for the help
// page of the I/O error dialog and the programs' background screens; the
// image tool (tools/mkimage.cpp) writes them with make_image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/kit.h"

namespace torv {

inline constexpr std::uint8_t kImageMark = 0xFD;
inline constexpr std::size_t kImageHeader = 7;

// The file bytes of a full-screen image (4000 bytes of cells).
std::vector<std::uint8_t> make_image(const std::uint8_t* cells, std::uint16_t segment = 0xB800,
                                     std::uint16_t offset = 0);
// Takes the cells out of image file bytes into dest (4000 bytes; an image
// of fewer bytes leaves the rest zero, bytes beyond 4000 are ignored).
// False, dest untouched, when the mark is wrong or the file is shorter than
// its byte count says.
bool parse_image(const std::vector<std::uint8_t>& bytes, std::uint8_t* dest);

// Reads an image through the file access layer (FIL05, so a missing file
// raises the I/O error dialog). False when it could not be read (after
// Ignore) or is not an image; dest is then untouched.
bool load_image(Kit& k, const Text& file, std::uint8_t* dest);
// As load_image for a shipped data file found by the platform (current
// directory, then the installation's data directory); a file found in
// neither is opened under its plain name so the dialog names it.
bool load_shipped_image(Kit& k, const Text& name, std::uint8_t* dest);
// Reads an image straight through the platform, outside the file table and
// without any dialog (the help page of the dialog itself).
bool read_image_quietly(Platform& p, const std::string& path, std::uint8_t* dest);

}  // namespace torv
