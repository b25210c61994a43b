// Where a semester falls by date, for the transcript's date order.
#include <array>
#include <string>
#include <vector>

#include "gpa/gpa.h"

namespace gpa {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The season a word names: a season's name or the start of one, two letters at least
// ("Fa", "Spr", "Autumn"); 0 for none.
int SeasonOf(const std::string& word) {
  static constexpr std::array<std::pair<std::string_view, int>, 5> kSeasons{
      {{"winter", 1}, {"spring", 2}, {"summer", 3}, {"fall", 4}, {"autumn", 4}}};
  if (word.size() < 2) return 0;
  int found = 0;
  for (const auto& [name, season] : kSeasons) {
    if (name.starts_with(word)) {
      if (found != 0 && found != season) return 0;
      found = season;
    }
  }
  return found;
}

}  // namespace

std::optional<TermDate> DateOfTerm(std::string_view semester) {
  // Words of letters and numbers of digits; blanks and - / . , between them.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < semester.size()) {
    const char c = semester[i];
    if (c == ' ' || c == '\t' || c == '-' || c == '/' || c == '.' || c == ',') {
      ++i;
      continue;
    }
    std::string word;
    if (IsLetter(c)) {
      while (i < semester.size() && IsLetter(semester[i])) word.push_back(Lower(semester[i++]));
    } else if (IsDigit(c)) {
      while (i < semester.size() && IsDigit(semester[i])) word.push_back(semester[i++]);
    } else {
      return std::nullopt;
    }
    words.push_back(std::move(word));
  }
  if (words.size() != 2) return std::nullopt;
  TermDate date;
  for (const std::string& word : words) {
    if (IsDigit(word[0]) && word.size() == 4 && date.year == 0) {
      date.year = std::stoi(word);
    } else if (IsDigit(word[0]) && word.size() == 1 && word[0] != '0' && date.season == 0) {
      date.season = word[0] - '0';
    } else if (IsLetter(word[0]) && date.season == 0) {
      date.season = SeasonOf(word);
    } else {
      return std::nullopt;
    }
  }
  if (date.year == 0 || date.season == 0) return std::nullopt;
  return date;
}

}  // namespace gpa
