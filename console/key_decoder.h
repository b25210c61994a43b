// Terminal input bytes to PC key codes. The decoder has no clock: bytes go in with
// Feed, and the caller says how long the input has been idle, which is what turns a
// lone Esc (or the start of a sequence that never finished) into keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"

namespace console {

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kDefaultEscTimeout{35};
  // How long the start of an answer (ESC [ ?, ESC P) waits for its end while one is
  // due: a slow link may split it, and no key begins so.
  static constexpr std::chrono::milliseconds kAnswerTimeout{500};

  explicit KeyDecoder(std::chrono::milliseconds esc_timeout = kDefaultEscTimeout);

  // Adds bytes read from the terminal and decodes every complete key in them.
  void Feed(std::string_view bytes);
  // The input has been idle this long since the last byte: once that reaches the
  // Esc timeout, pending bytes (a lone Esc, an unfinished sequence) become keys.
  void Idle(std::chrono::milliseconds idle);

  // Bytes are waiting for the rest of a sequence.
  bool Pending() const { return !pending_.empty(); }
  // How long the pending bytes wait for the rest: the Esc timeout, or the answer
  // timeout for the start of an answer while answers are due.
  std::chrono::milliseconds PendingTimeout() const;
  bool HasKey() const { return !keys_.Empty(); }
  // Takes the next decoded key.
  std::optional<KeyCode> Next();

  std::chrono::milliseconds EscTimeout() const { return esc_timeout_; }

  // The terminal's answers to the start-up queries, taken out of the input and never
  // turned into keys: the cursor style a DECRQSS reply reported (the DECSCUSR
  // parameter), and whether the device attributes, asked for last, have come.
  std::optional<int> CursorStyle() const { return cursor_style_; }
  bool DeviceAttributesSeen() const { return device_attributes_seen_; }
  // The queries went out: their answers are due until the device attributes come.
  void ExpectAnswers() { answers_due_ = !device_attributes_seen_; }
  bool AnswersDue() const { return answers_due_; }
  // What a DECRQM reply said of a private mode: 0 not recognised, 1 set, 2 reset,
  // 3 permanently set, 4 permanently reset; nullopt when no reply came.
  std::optional<int> ModeReport(int mode) const;
  // The cursor colour an OSC 12 reply reported (as it said it, e.g.
  // "rgb:0000/0000/0000"), to be given back at exit.
  const std::optional<std::string>& CursorColour() const { return cursor_colour_; }

 private:
  struct Step;
  // A key row and the modifiers a sequence carries (see key_decoder.cpp).
  struct Hit {
    NamedKey row = NamedKey::F1;
    int mods = 0;
  };

  static std::optional<Hit> LookUp(std::string_view sequence);
  void Decode(bool at_end);
  Step DecodeAt(std::size_t pos, bool at_end) const;
  Step DecodeEsc(std::size_t pos, bool at_end) const;
  Step DecodeUtf8(std::size_t pos, bool at_end) const;
  Step DecodeDcs(std::size_t pos, bool at_end) const;
  Step DecodeOsc(std::size_t pos, bool at_end) const;
  // The end of a control string's text from `text` (BEL or ESC \, within 64 bytes of
  // pos): the step over it, with reply set to the text when it ended.
  Step StringReply(std::size_t pos, std::size_t text, bool at_end, std::string_view& reply) const;
  // Length of the CSI sequence starting at pos (an ESC): 0 when it is not complete
  // yet, negative (minus the bytes to drop) when it is malformed or too long.
  long SequenceLength(std::size_t pos) const;

  std::chrono::milliseconds esc_timeout_;
  std::string pending_;
  // Dropping the rest of a sequence that was too long (see SequenceLength).
  bool discarding_ = false;
  std::optional<int> cursor_style_;
  std::optional<std::string> cursor_colour_;
  bool device_attributes_seen_ = false;
  bool answers_due_ = false;
  std::vector<std::pair<int, int>> mode_reports_;  // mode, state
  KeyQueue keys_;
};

}  // namespace console
