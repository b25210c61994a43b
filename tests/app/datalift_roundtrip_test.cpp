// A file converted by datalift, opened by pelvar: every field shows in the listings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "console/headless.h"
#include "datalift/datalift.h"
#include "dos/dos.h"
#include "support/support.h"

namespace {

// One record of the previous format: the current layout up to the teacher's name, then
// an unread byte, the credits as a digit and the rest one byte further on.
std::vector<std::uint8_t> OldRecord(const std::string& section, double course, const std::string& teacher,
                                    char credits, const std::string& grade, const std::string& name,
                                    const std::string& semester, bool more) {
  // The buffer starts as zeros, so bytes that no field writes, such as the one at 45, stay 0.
  std::vector<std::uint8_t> r(107, 0);
  // Text is stored as a length byte and then the characters. With "MAT" at 8, byte 8 holds 3 and
  // bytes 9 to 11 the letters. Nothing is cut to size, so a caller must keep a section to 4
  // characters, or it runs into the number at 13.
  auto put = [&r](std::size_t at, const std::string& s) {
    r[at] = static_cast<std::uint8_t>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) r[at + 1 + i] = static_cast<std::uint8_t>(s[i]);
  };
  put(8, section);
  const auto bytes = numbers::Real48::Of(course).GetBytes();
  for (std::size_t i = 0; i < 6; ++i) r[13 + i] = bytes[i];
  put(19, teacher);
  // The credits go in as the character, '3' and not the value 3, which the conversion has to turn
  // into a number.
  r[46] = static_cast<std::uint8_t>(credits);
  put(47, grade);
  put(50, name);
  put(91, semester);
  // Nonzero tells that another record follows, and 0 marks the last one.
  r[103] = more ? 0x34 : 0;
  return r;
}

TEST(DataliftRoundTrip, ConvertedClassesShowInBothListings) {
  testsupport::ScenarioDir dir;
  // The fraction .25 is exact in binary, so the listing's two decimals can be compared without
  // rounding.
  std::vector<std::uint8_t> old = OldRecord("MAT", 101.25, "Smith", '3', "B+", "Calculus I", "Fall 1989", true);
  const auto second = OldRecord("ENG", 205, "Jones", '4', "A", "Composition", "Spring 1990", false);
  // The records lie back to back, and their order must agree with the flags passed above: true for
  // the first, false for the last.
  old.insert(old.end(), second.begin(), second.end());
  dir.WriteFile("CLASS2", old);

  std::ostringstream out, err;
  // The conversion has to succeed before pelvar is started on the same directory, so a failure
  // ends the test here.
  ASSERT_EQ(datalift::RunDatalift(dos::SystemFileOps(), dir.path().string(), out, err), 0);
  EXPECT_EQ(out.str(), "Done...\n");

  // V opens the regular listing. The script then has no key for the page prompt, so
  // ScriptExhausted ends the run with the page still on the screen for the snapshot.
  console::HeadlessBackend regular(console::KeyScript{"V"});
  EXPECT_THROW(app::RunPelvar(regular, dir.path().string()), console::ScriptExhausted);
  const console::Screen& r = regular.Snapshot();
  // Classes start at row 3 and take every second row, so the second one is in row 5.
  EXPECT_EQ(r.Text(3, 1, 80),
            "Fall 1989   MAT    101.25    Calculus I                                 B+   3  ");
  EXPECT_EQ(r.Text(5, 1, 80),
            "Spring 1990 ENG    205.00    Composition                                A    4  ");

  // A second run on the same directory shows the teacher's name, which the regular listing leaves
  // out. Semester, grade and credits are checked only in the first run.
  console::HeadlessBackend extended(console::KeyScript{"E"});
  EXPECT_THROW(app::RunPelvar(extended, dir.path().string()), console::ScriptExhausted);
  const console::Screen& e = extended.Snapshot();
  EXPECT_EQ(e.Text(3, 1, 80),
            "Calculus I                               Smith                     MAT    101.25");
  EXPECT_EQ(e.Text(5, 1, 80),
            "Composition                              Jones                     ENG    205.00");
}

}  // namespace
