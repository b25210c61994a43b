// Terminal key sequences to PC key codes.
//
// Every terminal we know of is covered by a few forms: SS3 (ESC O x, and ESC O N x
// with a modifier, as konsole sends F1-F4), CSI with a
// final letter (ESC [ A, ESC [ 1 ; 5 D), CSI with a number and '~' (ESC [ 5 ~, and
// rxvt's '$' '^' '@' finals for Shift, Ctrl and Ctrl-Shift), the Linux console's
// ESC [ [ A, and ESC in front of any of them for Alt. Sequences are measured by the
// ECMA-48 grammar first and looked up whole afterwards, so an unknown one is skipped
// without the decoder getting out of step.
#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "text/text.h"

namespace console {

namespace {

constexpr char kEscByte = '\x1b';
// Longest control sequence we wait for; anything longer is garbage.
constexpr std::size_t kMaxSequence = 32;
// A terminal's answer, ESC [ ? ... (which no key sends), lists what the terminal can
// do: xterm's device attributes alone take 35 bytes.
constexpr std::size_t kMaxAnswer = 128;

// The longest we wait for of the CSI sequence at pos (an ESC).
std::size_t LongestAt(const std::string& bytes, std::size_t pos) {
  return pos + 2 < bytes.size() && bytes[pos + 2] == '?' ? kMaxAnswer : kMaxSequence;
}

// Modifier bits as xterm encodes them: parameter N = 1 + bits (the key table's own).
constexpr int kShift = keymods::kShift;
constexpr int kAlt = keymods::kAlt;
constexpr int kCtrl = keymods::kCtrl;
constexpr int kMeta = 8;  // folded into Alt

using Row = NamedKey;

// Sequences taken as they are.
struct FixedSequence {
  std::string_view bytes;
  Row row;
  int mods;
};

constexpr FixedSequence kFixed[] = {
    {"\x1bOP", Row::F1, 0},          // F1-F4 (xterm and nearly all others)
    {"\x1bOQ", Row::F2, 0},
    {"\x1bOR", Row::F3, 0},
    {"\x1bOS", Row::F4, 0},
    {"\x1b[[A", Row::F1, 0},         // F1-F5 (Linux console)
    {"\x1b[[B", Row::F2, 0},
    {"\x1b[[C", Row::F3, 0},
    {"\x1b[[D", Row::F4, 0},
    {"\x1b[[E", Row::F5, 0},
    {"\x1b[Z", Row::Tab, kShift},    // Shift-Tab
    {"\x1bOa", Row::Up, kCtrl},      // rxvt Ctrl-arrows
    {"\x1bOb", Row::Down, kCtrl},
    {"\x1bOc", Row::Right, kCtrl},
    {"\x1bOd", Row::Left, kCtrl},
    {"\x1b[a", Row::Up, kShift},     // rxvt Shift-arrows
    {"\x1b[b", Row::Down, kShift},
    {"\x1b[c", Row::Right, kShift},
    {"\x1b[d", Row::Left, kShift},
};

// Keys with a final letter: ESC [ X and ESC O X (cursor-key modes), and
// ESC [ 1 ; N X with modifiers. F1-F4 have no plain CSI form.
struct LetterTemplate {
  Row row;
  char final_byte;
  bool plain_csi;
};

constexpr LetterTemplate kLetterKeys[] = {
    {Row::Up, 'A', true},   {Row::Down, 'B', true}, {Row::Right, 'C', true},
    {Row::Left, 'D', true}, {Row::Home, 'H', true}, {Row::End, 'F', true},
    {Row::F1, 'P', false},  {Row::F2, 'Q', false},  {Row::F3, 'R', false},
    {Row::F4, 'S', false},
};

// Keys with a number: ESC [ k ~, ESC [ k ; N ~, and rxvt's ESC [ k $ / ^ / @.
struct TildeTemplate {
  Row row;
  int number;
};

constexpr TildeTemplate kTildeKeys[] = {
    {Row::F1, 11},      {Row::F2, 12},      {Row::F3, 13},     {Row::F4, 14},
    {Row::F5, 15},      {Row::F6, 17},      {Row::F7, 18},     {Row::F8, 19},
    {Row::F9, 20},      {Row::F10, 21},     {Row::F11, 23},    {Row::F12, 24},
    {Row::Home, 1},     {Row::Home, 7},     {Row::End, 4},     {Row::End, 8},
    {Row::Insert, 2},   {Row::Delete, 3},   {Row::PageUp, 5},  {Row::PageDown, 6},
};

// rxvt's finals for a number key and the modifiers they stand for.
constexpr std::pair<char, int> kRxvtFinals[] = {
    {'~', 0}, {'$', kShift}, {'^', kCtrl}, {'@', kCtrl | kShift}};

// Modifier parameters xterm sends: 2..8, and 9..16 with Meta.
constexpr int kFirstModifier = 2;
constexpr int kLastModifier = 16;

int ModsFromParameter(int n) {
  const int bits = n - 1;
  int mods = bits & (kShift | kAlt | kCtrl);
  if (bits & kMeta) mods |= kAlt;
  return mods;
}

KeyCode KeyFor(Row row, int mods) { return NamedKeyCode(row, mods); }

// Second keys for help, where the terminal or the desktop keeps F1 or Alt-F1 for
// itself (xfce4-terminal and GNOME Terminal open their own help on F1, desktops take
// Alt-F1): Alt-? (also without Shift, Alt-/) is F1 and Alt-I is Alt-F1. Both have no
// other use here; Alt-H is the Help menu's access key in terminals with a menu bar,
// and Alt with a digit switches tabs in several.
std::optional<KeyCode> SecondHelpKey(char c) {
  if (c == '?' || c == '/') return keys::kF1;
  if (c == 'i' || c == 'I') return keys::kAltF1;
  return std::nullopt;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InRange(char c, int lo, int hi) {
  const int b = static_cast<unsigned char>(c);
  return b >= lo && b <= hi;
}
bool IsFinal(char c) { return InRange(c, 0x40, 0x7E); }
bool IsParameter(char c) { return InRange(c, 0x30, 0x3F); }
bool IsIntermediate(char c) { return InRange(c, 0x20, 0x2F); }

// "mode;state" of a DECRQM reply; nullopt when it is not two small numbers.
std::optional<std::pair<int, int>> ModeReply(std::string_view text) {
  const std::size_t semi = text.find(';');
  if (semi == std::string_view::npos || semi == 0 || semi > 5 || text.size() - semi - 1 != 1) return std::nullopt;
  int mode = 0;
  for (const char d : text.substr(0, semi)) {
    if (!IsDigit(d)) return std::nullopt;
    mode = mode * 10 + (d - '0');
  }
  const char state = text[semi + 1];
  if (state < '0' || state > '4') return std::nullopt;
  return std::pair<int, int>{mode, state - '0'};
}

// A key's number or modifier parameter as the terminals write it: one or two digits,
// no leading zero; nullopt for anything else.
std::optional<int> SmallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
  int n = 0;
  for (const char d : digits) {
    if (!IsDigit(d)) return std::nullopt;
    n = n * 10 + (d - '0');
  }
  return n;
}

std::optional<int> ModsOf(std::string_view parameter) {
  const auto n = SmallNumber(parameter);
  if (!n || *n < kFirstModifier || *n > kLastModifier) return std::nullopt;
  return ModsFromParameter(*n);
}

}  // namespace

// The key a whole sequence stands for, read from the tables above as it comes (a map
// of every sequence they make would hold some 60 KiB of heap for the whole run);
// nullopt when it is none of them.
std::optional<KeyDecoder::Hit> KeyDecoder::LookUp(std::string_view sequence) {
  for (const FixedSequence& f : kFixed) {
    // The final byte first: most sequences end unlike every one of these.
    if (sequence.size() == f.bytes.size() && sequence.back() == f.bytes.back() && sequence == f.bytes) {
      return Hit{f.row, f.mods};
    }
  }
  if (sequence.size() < 3 || sequence[0] != kEscByte || (sequence[1] != 'O' && sequence[1] != '[')) {
    return std::nullopt;
  }
  const bool ss3 = sequence[1] == 'O';
  const char final_byte = sequence.back();
  const std::string_view middle = sequence.substr(2, sequence.size() - 3);
  // ESC O X, ESC O N X, ESC [ X, ESC [ 1 ; N X.
  for (const LetterTemplate& t : kLetterKeys) {
    if (t.final_byte != final_byte) continue;
    if (middle.empty()) return ss3 || t.plain_csi ? std::optional<Hit>(Hit{t.row, 0}) : std::nullopt;
    // SS3 carries the modifier alone, CSI after "1;".
    std::string_view parameter = middle;
    if (!ss3) parameter = middle.starts_with("1;") ? middle.substr(2) : std::string_view();
    const std::optional<int> mods = ModsOf(parameter);
    return mods ? std::optional<Hit>(Hit{t.row, *mods}) : std::nullopt;
  }
  if (ss3) return std::nullopt;
  // ESC [ k ~ (or rxvt's $ ^ @), ESC [ k ; N ~.
  const std::size_t semi = middle.find(';');
  const std::optional<int> number = SmallNumber(middle.substr(0, semi));
  if (!number) return std::nullopt;
  std::optional<int> mods;
  if (semi == std::string_view::npos) {
    for (const auto& [rxvt_final, rxvt_mods] : kRxvtFinals) {
      if (final_byte == rxvt_final) mods = rxvt_mods;
    }
  } else if (final_byte == '~') {
    mods = ModsOf(middle.substr(semi + 1));
  }
  if (!mods) return std::nullopt;
  for (const TildeTemplate& t : kTildeKeys) {
    if (t.number == *number) return Hit{t.row, *mods};
  }
  return std::nullopt;
}

// What one decoding step found at a position.
struct KeyDecoder::Step {
  enum Kind { kKey, kSkip, kNeedMore };
  Kind kind = kNeedMore;
  KeyCode key{};
  std::size_t length = 0;
  // The step covered a complete, well-formed sequence; hit set when it is known.
  bool sequence = false;
  std::optional<Hit> hit;
  // The step dropped the first bytes of a sequence that runs longer than we wait for.
  bool too_long = false;
  // A reply to a start-up query.
  std::optional<int> cursor_style;
  bool device_attributes = false;
  std::optional<std::pair<int, int>> mode_report;  // a DECRQM reply: mode, state
  std::optional<std::string> cursor_colour;        // an OSC 12 reply

  static Step Key(KeyCode k, std::size_t len) {
    return Step{kKey, k, len, false, std::nullopt, false, std::nullopt, false, std::nullopt, std::nullopt};
  }
  static Step Skip(std::size_t len) {
    return Step{kSkip, {}, len, false, std::nullopt, false, std::nullopt, false, std::nullopt, std::nullopt};
  }
  static Step NeedMore() { return Step{}; }
};

KeyDecoder::KeyDecoder(std::chrono::milliseconds esc_timeout) : esc_timeout_(esc_timeout) {}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  Decode(false);
}

std::chrono::milliseconds KeyDecoder::PendingTimeout() const {
  // ESC [ alone too: the answer may be cut right after it. A lone ESC is the user's.
  const bool answer_like = pending_ == "\x1b[" || pending_.starts_with("\x1b[?") || pending_.starts_with("\x1bP") ||
                           pending_.starts_with("\x1b]");
  return answers_due_ && answer_like ? std::max(esc_timeout_, kAnswerTimeout) : esc_timeout_;
}

std::optional<int> KeyDecoder::ModeReport(int mode) const {
  for (const auto& [m, state] : mode_reports_) {
    if (m == mode) return state;
  }
  return std::nullopt;
}

void KeyDecoder::Idle(std::chrono::milliseconds idle) {
  if (idle < PendingTimeout()) return;
  if (!pending_.empty()) Decode(true);
  discarding_ = false;  // no sequence goes on across a pause
}

std::optional<KeyCode> KeyDecoder::Next() {
  if (keys_.Empty()) return std::nullopt;
  const KeyCode key = keys_.Front();
  keys_.Pop();
  return key;
}

void KeyDecoder::Decode(bool at_end) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    if (discarding_) {
      if (IsParameter(pending_[pos]) || IsIntermediate(pending_[pos])) {
        ++pos;
        continue;
      }
      discarding_ = false;  // the byte that ends the run is a key of its own
    }
    const Step step = DecodeAt(pos, at_end);
    if (step.kind == Step::kNeedMore) break;
    if (step.kind == Step::kKey) keys_.Push(step.key);
    if (step.too_long) discarding_ = true;
    if (step.cursor_style) cursor_style_ = step.cursor_style;
    if (step.cursor_colour) cursor_colour_ = step.cursor_colour;
    if (step.device_attributes) {
      device_attributes_seen_ = true;
      answers_due_ = false;
    }
    if (step.mode_report) {
      std::erase_if(mode_reports_, [&](const auto& r) { return r.first == step.mode_report->first; });
      mode_reports_.push_back(*step.mode_report);
    }
    pos += step.length;
  }
  pending_.erase(0, pos);
}

KeyDecoder::Step KeyDecoder::DecodeAt(std::size_t pos, bool at_end) const {
  const char c = pending_[pos];
  const auto b = static_cast<unsigned char>(c);
  if (c == kEscByte) return DecodeEsc(pos, at_end);
  if (b >= 0x80) return DecodeUtf8(pos, at_end);
  if (b == 0x7F || b == 0x08) return Step::Key(keys::kBackspace, 1);
  if (b == 0x0D || b == 0x0A) return Step::Key(keys::kEnter, 1);
  if (b == 0x09) return Step::Key(keys::kTab, 1);
  return Step::Key(CharKey(b), 1);
}

long KeyDecoder::SequenceLength(std::size_t pos) const {
  const std::size_t size = pending_.size();
  std::size_t i = pos + 2;  // past ESC [
  if (i < size && pending_[i] == '[') {  // Linux console: ESC [ [ X
    if (i + 1 == size) return 0;
    if (IsFinal(pending_[i + 1])) return static_cast<long>(i + 2 - pos);
    return -static_cast<long>(i + 1 - pos);
  }
  // Only the first longest + 1 bytes are looked at, so that the outcome never depends
  // on how many more have arrived yet.
  const std::size_t longest = LongestAt(pending_, pos);
  const std::size_t limit = std::min(size, pos + longest + 1);
  while (i < limit && IsParameter(pending_[i])) ++i;
  // rxvt ends Shift forms with '$', which the grammar would call an intermediate (as
  // it is in an answer: ESC [ ? 2026 ; 2 $ y).
  if (i < limit && pending_[i] == '$' && pending_[pos + 2] != '?') return static_cast<long>(i + 1 - pos);
  while (i < limit && IsIntermediate(pending_[i])) ++i;
  if (i - pos > longest) return -static_cast<long>(longest + 1);
  if (i == size) return 0;
  if (IsFinal(pending_[i])) return static_cast<long>(i + 1 - pos);
  return -static_cast<long>(i - pos);
}

KeyDecoder::Step KeyDecoder::DecodeEsc(std::size_t pos, bool at_end) const {
  const std::size_t left = pending_.size() - pos;
  if (left == 1) return at_end ? Step::Key(keys::kEsc, 1) : Step::NeedMore();
  const char c = pending_[pos + 1];

  const auto lookup = [&](std::size_t len) {
    Step step = Step::Skip(len);
    step.sequence = true;
    if (const std::optional<Hit> hit = LookUp(std::string_view(pending_).substr(pos, len))) {
      step.kind = Step::kKey;
      step.key = KeyFor(hit->row, hit->mods);
      step.hit = hit;
    }
    return step;
  };

  if (c == 'O') {
    // SS3 takes one more byte, after a modifier of up to two digits (ESC O 3 P);
    // without one it was Alt-Shift-O.
    std::size_t i = pos + 2;
    while (i < pending_.size() && i < pos + 4 && IsDigit(pending_[i])) ++i;
    if (i == pending_.size()) return at_end ? Step::Key(AltLetterKey('O'), 2) : Step::NeedMore();
    if (IsFinal(pending_[i])) return lookup(i + 1 - pos);
    return Step::Key(AltLetterKey('O'), 2);
  }
  if (c == '[') {
    const long len = SequenceLength(pos);
    if (len < 0 && static_cast<std::size_t>(-len) > LongestAt(pending_, pos)) {
      // Too long: what follows of its parameter and intermediate bytes is dropped too,
      // however it arrives.
      Step step = Step::Skip(static_cast<std::size_t>(-len));
      step.too_long = true;
      return step;
    }
    if (len > 0 && pending_[pos + 2] == '?' && pending_[pos + static_cast<std::size_t>(len) - 1] == 'c') {
      Step step = Step::Skip(static_cast<std::size_t>(len));  // the device attributes: ESC [ ? ... c
      step.device_attributes = true;
      return step;
    }
    if (len > 0 && pending_[pos + 2] == '?' && pending_.compare(pos + static_cast<std::size_t>(len) - 2, 2, "$y") == 0) {
      Step step = Step::Skip(static_cast<std::size_t>(len));  // a DECRQM reply: ESC [ ? mode ; state $ y
      step.mode_report = ModeReply(std::string_view(pending_).substr(pos + 3, static_cast<std::size_t>(len) - 5));
      return step;
    }
    if (len > 0) return lookup(static_cast<std::size_t>(len));
    if (len < 0) return Step::Skip(static_cast<std::size_t>(-len));
    if (!at_end) return Step::NeedMore();
    // No key begins ESC [ ?: an answer that never ended is dropped, not typed.
    return left > 2 && pending_[pos + 2] == '?' ? Step::Skip(left) : Step::Key(keys::kEsc, 1);
  }
  if (c == kEscByte) {
    // ESC before a whole sequence is Alt with that key (rxvt); otherwise the first
    // ESC is the Esc key on its own.
    if (left == 2) return at_end ? Step::Key(keys::kEsc, 1) : Step::NeedMore();
    const char d = pending_[pos + 2];
    if (d == '[' || d == 'O') {
      const Step inner = DecodeEsc(pos + 1, at_end);
      if (inner.kind == Step::kNeedMore) return inner;
      if (inner.hit) {
        return Step::Key(KeyFor(inner.hit->row, inner.hit->mods | kAlt), inner.length + 1);
      }
      if (inner.sequence) return Step::Skip(inner.length + 1);
    }
    return Step::Key(keys::kEsc, 1);
  }
  if (c == 'P') return DecodeDcs(pos, at_end);
  if (c == ']') return DecodeOsc(pos, at_end);
  if (const auto second = SecondHelpKey(c)) return Step::Key(*second, 2);
  if (IsLetter(c)) return Step::Key(AltLetterKey(c), 2);
  if (const auto alt = AltDigitKey(c)) return Step::Key(*alt, 2);
  // No Alt form for this byte: the Esc key, then the byte as its own key.
  return Step::Key(keys::kEsc, 1);
}

// ESC P Ps $ r Pt ST: the answer to a DECRQSS query (Ps 1 when the terminal knows the
// setting; Pt "N SP q" for the cursor style). What does not begin so is Alt-Shift-P;
// from "$r" on the bytes are the reply's, never keys. ST is ESC \ or, from some
// terminals, BEL.
KeyDecoder::Step KeyDecoder::DecodeDcs(std::size_t pos, bool at_end) const {
  const Step alt_p = Step::Key(AltLetterKey('P'), 2);
  const std::size_t size = pending_.size();
  std::size_t i = pos + 2;
  while (i < size && i < pos + 4 && pending_[i] >= '0' && pending_[i] <= '9') ++i;
  for (const char want : {'$', 'r'}) {
    if (i == size) return at_end ? alt_p : Step::NeedMore();
    if (pending_[i] != want) return alt_p;
    ++i;
  }
  std::string_view reply;
  Step step = StringReply(pos, i, at_end, reply);
  // "N q": the style; anything else (an empty Pt: not known) reports none.
  if (reply.size() >= 3 && reply.size() <= 4 && reply.ends_with(" q") &&
      std::all_of(reply.begin(), reply.end() - 2, [](char d) { return d >= '0' && d <= '9'; })) {
    step.cursor_style = std::stoi(std::string(reply.substr(0, reply.size() - 2)));
  }
  return step;
}

KeyDecoder::Step KeyDecoder::StringReply(std::size_t pos, std::size_t text, bool at_end,
                                         std::string_view& reply) const {
  constexpr std::size_t kMaxReply = 64;
  const std::size_t size = pending_.size();
  const std::size_t limit = std::min(size, pos + kMaxReply);
  std::size_t i = text;
  for (; i < limit; ++i) {
    std::size_t end = 0;
    if (pending_[i] == '\a') {
      end = i + 1;
    } else if (pending_[i] == kEscByte) {
      if (i + 1 == size) break;
      if (pending_[i + 1] != '\\') return Step::Skip(i - pos);  // cut short by the next sequence
      end = i + 2;
    } else {
      continue;
    }
    reply = std::string_view(pending_).substr(text, i - text);
    return Step::Skip(end - pos);
  }
  if (i == pos + kMaxReply) return Step::Skip(kMaxReply);  // too long to be ours: dropped
  return at_end ? Step::Skip(size - pos) : Step::NeedMore();
}

// ESC ] 12 ; Pt ST: the answer to the cursor colour query (Pt the colour, ST ESC \ or
// BEL). Anything else that begins ESC ] is the Esc key, then ']' and what follows.
KeyDecoder::Step KeyDecoder::DecodeOsc(std::size_t pos, bool at_end) const {
  constexpr std::string_view kHead = "\x1b]12;";
  const std::size_t size = pending_.size();
  const Step esc = Step::Key(keys::kEsc, 1);
  for (std::size_t k = 2; k < kHead.size(); ++k) {
    if (pos + k == size) return at_end ? esc : Step::NeedMore();
    if (pending_[pos + k] != kHead[k]) return esc;
  }
  std::string_view colour;
  Step step = StringReply(pos, pos + kHead.size(), at_end, colour);
  if (!colour.empty() && colour != "?") step.cursor_colour = std::string(colour);
  return step;
}

// Typed characters arrive as UTF-8; those with a code page 437 glyph in the upper
// half become that byte. The lower half's glyphs are control codes, so a pasted
// smiley must not turn into Ctrl-A. Malformed bytes are dropped.
KeyDecoder::Step KeyDecoder::DecodeUtf8(std::size_t pos, bool at_end) const {
  const text::Utf8Char next = text::DecodeUtf8(std::string_view(pending_).substr(pos));
  if (next.status == text::Utf8Char::Status::Incomplete) return at_end ? Step::Skip(next.length) : Step::NeedMore();
  if (next.status == text::Utf8Char::Status::Malformed) return Step::Skip(next.length);
  const std::optional<std::uint8_t> byte = text::UnicodeToCp437(next.code_point);
  if (byte && *byte >= 0x80) return Step::Key(CharKey(*byte), next.length);
  return Step::Skip(next.length);  // no glyph for it on this keyboard
}

}  // namespace console
