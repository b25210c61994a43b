// Any bytes as a live journal: either recovered, and what it gives is a list that a new
// journal records and reads back the same, or refused, and setting it aside keeps every
// byte of it.
#include <cstdint>
#include <span>
#include <vector>

#include "console/headless.h"
#include "fuzz_support.h"
#include "journal/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const fuzzsupport::ScratchDir& dir = fuzzsupport::ScratchDir::Get();
  console::VirtualClock clock;
  journal::Journal live(dos::SystemFileOps(), clock, dir.Path(), "/grades/CLASS25");
  FUZZ_CHECK(live.Prepare());
  const std::string name = live.Path().substr(dir.Path().size() + 1);
  dir.Write(name, bytes);

  journal::ReadResult read;
  FUZZ_CHECK(live.Look(read));
  FUZZ_CHECK(read.contents.has_value() != !read.refusal.empty());
  if (read.contents) {
    const journal::Contents& c = *read.contents;
    FUZZ_CHECK(c.database == "/grades/CLASS25");
    FUZZ_CHECK(!c.base.empty() && !c.list.empty());
    FUZZ_CHECK(c.counts.added <= journal::ClassCount(c.list));
    FUZZ_CHECK(c.counts.changed + c.counts.deleted <= journal::ClassCount(c.base));
    FUZZ_CHECK(c.torn_bytes <= size);

    // What a restore would carry on with.
    const classdb::ClassList base = journal::ToClassList(c.base);
    const classdb::ClassList list = journal::ToClassList(c.list);
    live.Begin([&] { return std::optional(journal::Images(base)); });
    FUZZ_CHECK(live.Resume(c, list));
    journal::ReadResult again;
    FUZZ_CHECK(live.Look(again));
    FUZZ_CHECK(again.contents);
    FUZZ_CHECK(again.contents->list == journal::Images(list));
    FUZZ_CHECK(again.contents->base == journal::Images(base));
    FUZZ_CHECK(again.contents->began == c.began);
    live.Remove();
  } else {
    const auto kept = live.SetAside(std::nullopt);
    FUZZ_CHECK(kept);
    FUZZ_CHECK(dir.Read(kept->substr(dir.Path().size() + 1)) == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  dir.Clear();
  return 0;
}
