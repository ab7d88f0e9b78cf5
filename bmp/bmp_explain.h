// Why the program refused a picture, in a user's words, and a command that makes a picture it
// takes. The decoder says which check refused the file (its reason); this words it, with the
// numbers from the file's first bytes. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bmp/bmp_decoder.h"

// The explanation never looks further into a file than this.
inline constexpr std::size_t kExplainHeadBytes = 256;

// How the suggested command is written: the converter's name and the shell's quoting.
struct FixCommandStyle {
    const char* converter;  // "convert" where ImageMagick 6 is installed, "magick" for version 7
    bool doubleQuotes;      // quote paths for the Windows command prompt instead of a POSIX shell
};

// ImageMagick 6 under a POSIX shell: what this machine and most Linux systems have.
inline constexpr FixCommandStyle kPosixFixStyle{"convert", false};

// Why the file at `path` was refused, and, where a new file of the picture helps, the
// command that writes one.
struct RefusalExplanation {
    std::string why;  // one line (no line break), for the user, after the program's own message
    std::string fix;  // the command; empty where a new file would not help
    // What bmpcheck prints: `why`, then " Fix: " and the command where there is one.
    std::string Line() const;
};

// Why the decoder refused the file at `path` for `reason`. `head` is the start of the file (all
// of it, or at least kExplainHeadBytes bytes), `fileSize` its whole size. Both parts empty for
// BmpReason::None.
RefusalExplanation ExplainRefusal(BmpReason reason, std::span<const std::uint8_t> head, std::uint64_t fileSize,
                                  const std::string& path, const FixCommandStyle& style = kPosixFixStyle);

// The command that writes `path` again as a picture the program takes: 24-bit or palette
// colour, the 40-byte header, bottom row first, and no transparency. Its output is logo.bmp
// beside the input; `resize` also scales the picture down to fit 4096 x 4096.
std::string FixCommand(const std::string& path, const FixCommandStyle& style, bool resize = false);

// `text` as one word for the shell of `style`: unchanged when it needs no quotes.
std::string QuoteForShell(const std::string& text, const FixCommandStyle& style);
