// The README's pictures (docs/*.svg) must show what pelvar draws today.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/pictures.h"

namespace {

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& committed, const std::string& drawn) {
  // The texts are compared line by line and not byte by byte, so two that differ just in a final
  // line feed give an empty result here.
  std::istringstream a(committed), b(drawn);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both streams are read before either result is tested, which keeps them on the same line
    // number. The flags matter as much as the text: when one stream has ended, its string is no
    // line of the text, and the message says "(end)" for it.
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return "";
    if (la != lb || more_a != more_b) {
      return "line " + std::to_string(line) + ":\n  committed: " + (more_a ? la : "(end)") +
             "\n  drawn:     " + (more_b ? lb : "(end)");
    }
  }
}

TEST(Pictures, CommittedPicturesMatchWhatPelvarDraws) {
  const auto drawn = pictures::DrawPictures();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[0].svg, drawn[1].svg) << "the help window did not open";
  for (const pictures::Picture& p : drawn) {
    SCOPED_TRACE(p.file);
    std::ifstream in(std::filesystem::path(PELVAR_SOURCE_DIR) / "docs" / p.file, std::ios::binary);
    ASSERT_TRUE(in) << "docs/" << p.file << " is missing: run scripts/pictures";
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The comparison sits inside EXPECT_TRUE so that a failure does not print two whole pictures;
    // the streamed part, with FirstDifference, is evaluated only on failure.
    EXPECT_TRUE(committed == p.svg)
        << "docs/" << p.file << " no longer shows what pelvar draws; run scripts/pictures and "
        << "commit the result. First difference at " << FirstDifference(committed, p.svg);
  }
}

}  // namespace
