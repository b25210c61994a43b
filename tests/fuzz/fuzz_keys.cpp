// The key decoder on any byte stream with idle gaps. The bytes reach one decoder in the
// chunks the input gives and a second one byte by byte: a key split across reads must
// decode the same. An idle gap as long as the Esc timeout leaves nothing pending.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz_support.h"

namespace {

using std::chrono::milliseconds;

// A decoder that has nothing pending and no key left is as good as a new one, and
// building one costs far more than a run: each input ends that way, so the decoders
// are kept, one pair per timeout.
struct Pair {
  explicit Pair(milliseconds timeout) : chunked(timeout), bytewise(timeout) {}
  console::KeyDecoder chunked;
  console::KeyDecoder bytewise;
};

Pair& Decoders(milliseconds timeout) {
  static std::map<milliseconds, Pair> pairs;
  return pairs.try_emplace(timeout, timeout).first->second;
}

std::vector<console::KeyCode> Drain(console::KeyDecoder& d) {
  std::vector<console::KeyCode> keys;
  while (const auto k = d.Next()) keys.push_back(*k);
  return keys;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    char hex[8];
    std::snprintf(hex, sizeof hex, b >= 0x20 && b < 0x7F && b != '\\' ? "%c" : "\\x%02X", b);
    out += hex;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const milliseconds timeout{in.ConsumeIntegralInRange<int>(0, 100)};
  Pair& pair = Decoders(timeout);
  console::KeyDecoder& chunked = pair.chunked;
  console::KeyDecoder& bytewise = pair.bytewise;
  std::size_t fed = 0;
  std::size_t keys = 0;
  while (in.remaining_bytes() > 0) {
    const std::string chunk = in.ConsumeRandomLengthString(64);
    chunked.Feed(chunk);
    for (char c : chunk) bytewise.Feed(std::string(1, c));
    fed += chunk.size();
    const milliseconds idle{in.ConsumeIntegralInRange<int>(0, 150)};
    chunked.Idle(idle);
    bytewise.Idle(idle);
    FUZZ_CHECK(idle < timeout || (!chunked.Pending() && !bytewise.Pending()));
    const std::vector<console::KeyCode> a = Drain(chunked);
    const std::vector<console::KeyCode> b = Drain(bytewise);
    if (a != b) {
      std::fprintf(stderr, "chunk \"%s\": in chunks", Escaped(chunk).c_str());
      for (const console::KeyCode k : a) std::fprintf(stderr, " %04X", k.code);
      std::fprintf(stderr, "; byte by byte");
      for (const console::KeyCode k : b) std::fprintf(stderr, " %04X", k.code);
      std::fprintf(stderr, "\n");
    }
    FUZZ_CHECK(a == b);
    keys += a.size();
    FUZZ_CHECK(keys <= fed);  // every key takes at least one byte
  }
  chunked.Idle(timeout);
  bytewise.Idle(timeout);
  FUZZ_CHECK(!chunked.Pending() && !bytewise.Pending());
  FUZZ_CHECK(Drain(chunked) == Drain(bytewise));
  return 0;
}
