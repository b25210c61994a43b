// The benchmarks' small terminal (see vt_screen.h).
#include "bench/vt_screen.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace bench {

namespace {

// Splits on both separators and turns each part into a number. A part without digits leaves v at
// 0, so "1;;5" gives {1, 0, 5} and an empty text gives {0}: the result never has fewer than one
// entry.
std::vector<int> Params(std::string_view text) {
  std::vector<int> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(";:", start);
    const std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    int v = 0;
    std::from_chars(part.data(), part.data() + part.size(), v);
    out.push_back(v);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Treats an explicit 0 like a missing parameter, so ESC[0A moves up one row just as ESC[A does.
int Arg(const std::vector<int>& p, std::size_t i, int fallback) {
  return i < p.size() && p[i] != 0 ? p[i] : fallback;
}

}  // namespace

// Cursor, colours and a pending wrap carry over from one call to the next, but a sequence or
// multi-byte glyph cut off at the end of bytes does not: a caller feeding in pieces has to split
// between them.
void VtScreen::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      i = Escape(bytes, i);
      continue;
    }
    ++i;
    if (b == '\r') {
      col_ = 1;
      wrap_pending_ = false;
    } else if (b == '\n') {
      // Nothing scrolls: on row 25 the cursor stays there, and later glyphs overwrite that row.
      row_ = std::min(row_ + 1, kRows);
    } else if (b == '\b') {
      // With a wrap pending the cursor still stands on the column 80 just written, so only the
      // wrap is dropped.
      col_ = std::max(1, col_ - (wrap_pending_ ? 0 : 1));
      wrap_pending_ = false;
    } else if (b >= 0x20 && b != 0x7f) {
      // The lead byte tells the length of the UTF-8 glyph, whose bytes all go into one cell; each
      // glyph counts as one column wide.
      std::size_t len = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
      // i is already past the lead byte, hence the + 1 when counting what is left.
      len = std::min(len, bytes.size() - i + 1);
      if (wrap_pending_) {
        col_ = 1;
        row_ = std::min(row_ + 1, kRows);
        wrap_pending_ = false;
      }
      VtCell& cell = At(row_, col_);
      cell.glyph = std::string(bytes.substr(i - 1, len));
      cell.fg = fg_;
      cell.bg = bg_;
      i += len - 1;
      // The wrap waits for the next glyph, so filling column 80 leaves the cursor on its row and a
      // following carriage return goes back to column 1 of that same row.
      if (col_ == kColumns) {
        wrap_pending_ = true;
      } else {
        ++col_;
      }
    }
  }
}

std::size_t VtScreen::Escape(std::string_view bytes, std::size_t i) {
  if (i + 1 >= bytes.size()) return bytes.size();
  const char kind = bytes[i + 1];
  if (kind == '[') {
    std::size_t j = i + 2;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 && static_cast<unsigned char>(bytes[j]) <= 0x3f) ++j;
    if (j >= bytes.size()) return bytes.size();
    const std::string_view params = bytes.substr(i + 2, j - i - 2);
    // Private modes and sequences with intermediates (cursor style, mode queries) leave
    // the cells as they are.
    if (params.empty() || (params[0] != '?' && params[0] != '>' && params.find_first_of(" $") == std::string_view::npos)) {
      Csi(bytes[j], params);
    }
    // The final byte is consumed even when the sequence was ignored; otherwise it would be printed
    // as a glyph.
    return j + 1;
  }
  if (kind == 'P' || kind == ']') {  // DCS, OSC: to ST or BEL
    for (std::size_t j = i + 2; j < bytes.size(); ++j) {
      if (bytes[j] == '\a') return j + 1;
      if (bytes[j] == 0x1b && j + 1 < bytes.size() && bytes[j + 1] == '\\') return j + 2;
    }
    return bytes.size();
  }
  return i + 2;
}

// Erased cells take the current background but the default foreground. Both ends are included, and
// the cursor does not move.
void VtScreen::Erase(int row, int from, int to) {
  for (int col = from; col <= to; ++col) At(row, col) = VtCell{" ", kDefault, bg_};
}

void VtScreen::Csi(char final_byte, std::string_view params) {
  const std::vector<int> p = Params(params);
  const auto clamp_row = [](int r) { return std::clamp(r, 1, kRows); };
  const auto clamp_col = [](int c) { return std::clamp(c, 1, kColumns); };
  // A colour change between column 80 and the next glyph must not lose the wrap, so 'm' alone
  // keeps it.
  if (final_byte != 'm') wrap_pending_ = false;
  switch (final_byte) {
    case 'H':
    case 'f':
      row_ = clamp_row(Arg(p, 0, 1));
      col_ = clamp_col(Arg(p, 1, 1));
      break;
    case 'A': row_ = clamp_row(row_ - Arg(p, 0, 1)); break;
    case 'B': row_ = clamp_row(row_ + Arg(p, 0, 1)); break;
    case 'C': col_ = clamp_col(col_ + Arg(p, 0, 1)); break;
    case 'D': col_ = clamp_col(col_ - Arg(p, 0, 1)); break;
    case 'G': col_ = clamp_col(Arg(p, 0, 1)); break;
    case 'd': row_ = clamp_row(Arg(p, 0, 1)); break;
    // The end is cut to the row: from column 78 a count of 5 would reach 82, so 78 to 80 are
    // erased.
    case 'X': Erase(row_, col_, std::min(kColumns, col_ + Arg(p, 0, 1) - 1)); break;
    case 'K': {
      const int mode = p.empty() ? 0 : p[0];
      Erase(row_, mode == 0 ? col_ : 1, mode == 1 ? col_ : kColumns);
      break;
    }
    case 'J': {
      const int mode = p.empty() ? 0 : p[0];
      if (mode == 2 || mode == 3) {
        for (int r = 1; r <= kRows; ++r) Erase(r, 1, kColumns);
      } else if (mode == 0) {
        Erase(row_, col_, kColumns);
        for (int r = row_ + 1; r <= kRows; ++r) Erase(r, 1, kColumns);
      }
      break;
    }
    case 'm': Sgr(params); break;
    default: break;
  }
}

// Parameters apply from left to right, so "0;31" resets both colours and then sets the foreground
// to 1. An empty list arrives as a single 0 and resets too.
void VtScreen::Sgr(std::string_view params) {
  const std::vector<int> p = Params(params);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      fg_ = bg_ = kDefault;
    } else if (v >= 30 && v <= 37) {
      fg_ = v - 30;
    } else if (v >= 90 && v <= 97) {
      // The bright colours follow the eight plain ones: 90 becomes 8 and 97 becomes 15.
      fg_ = v - 90 + 8;
    } else if (v >= 40 && v <= 47) {
      bg_ = v - 40;
    } else if (v >= 100 && v <= 107) {
      bg_ = v - 100 + 8;
    } else if (v == 39) {
      fg_ = kDefault;
    } else if (v == 49) {
      bg_ = kDefault;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? fg_ : bg_) = kPalette + p[i + 2];
      // Steps over the operands, so that the 1 in "38;5;1" is not taken for an attribute of its
      // own; the loop's ++i then passes the last one.
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (v == 38 ? fg_ : bg_) = kRgb + (p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
      i += 4;
    }
  }
}

// Goes row by row, so the topmost difference is found first. Rows start at 1, so the default
// skip_row of 0 leaves nothing out. Cursor position and current colours are not compared.
std::array<int, 2> VtScreen::FirstDifference(const VtScreen& other, int skip_row, int skip_from) const {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (row == skip_row && col >= skip_from) continue;
      const VtCell& a = At(row, col);
      const VtCell& b = other.At(row, col);
      // A blank shows only its background.
      const bool blank = a.glyph == " " && b.glyph == " ";
      if (a.glyph != b.glyph || a.bg != b.bg || (!blank && a.fg != b.fg)) return {row, col};
    }
  }
  return {0, 0};
}

std::string EncodeFrames(const std::vector<VtScreen>& frames) {
  std::string out;
  for (const VtScreen& s : frames) {
    for (int row = 1; row <= VtScreen::kRows; ++row) {
      for (int col = 1; col <= VtScreen::kColumns; ++col) {
        const VtCell& c = s.At(row, col);
        // The byte length goes first because a glyph may itself be a space or several bytes: a
        // default blank is "1", a space, the blank, then " -1 -1".
        out += std::to_string(c.glyph.size()) + " " + c.glyph + " " + std::to_string(c.fg) + " " +
               std::to_string(c.bg) + "\n";
      }
    }
  }
  return out;
}

std::vector<VtScreen> DecodeFrames(std::string_view text) {
  std::vector<VtScreen> frames;
  std::size_t i = 0;
  // Reads the next number from i, past any spaces and newlines before it, and leaves i just behind
  // its last digit.
  const auto number = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (ec != std::errc()) throw std::runtime_error("bad frames file");
    i = static_cast<std::size_t>(end - text.data());
    return v;
  };
  // The text holds no frame count: each round takes 2000 cells in the order EncodeFrames wrote
  // them, and a text that ends where a number is due throws.
  while (i < text.size()) {
    VtScreen s;
    for (int row = 1; row <= VtScreen::kRows; ++row) {
      for (int col = 1; col <= VtScreen::kColumns; ++col) {
        const auto len = static_cast<std::size_t>(number());
        VtCell& c = s.At(row, col);
        // Exactly one separator is skipped here, since skipping all spaces would swallow a blank
        // glyph.
        c.glyph = std::string(text.substr(i + 1, len));
        i += 1 + len;
        c.fg = number();
        c.bg = number();
      }
    }
    frames.push_back(std::move(s));
    while (i < text.size() && text[i] == '\n') ++i;
  }
  return frames;
}

}  // namespace bench
