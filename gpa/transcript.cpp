// The transcript: the classes by term as a grade scale, the choice among repeated
// attempts and the order of the terms take them, with the three counts of each term.
#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "gpa/gpa.h"

namespace gpa {
namespace {

using Status = TranscriptClass::Status;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Folded(std::string_view s) {
  std::string out(Trim(s));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Status StatusOf(const GradeScale& scale, const classdb::ClassRecord& r, Real48& points) {
  const std::string grade = r.Grade.str();
  if (Trim(grade).empty()) return Status::NoGrade;
  const GradeValue* value = scale.Find(grade);
  if (value == nullptr) return Status::NotInScale;
  switch (value->kind) {
    case GradeValue::Kind::Points: points = value->points; return Status::Counted;
    case GradeValue::Kind::EarnedNotCounted: return Status::EarnedNotCounted;
    case GradeValue::Kind::NotEarned: return Status::NotEarned;
  }
  return Status::NotInScale;
}

bool Passing(Real48 points) { return !points.IsZero() && !points.IsNegative(); }

// In the report screen's arithmetic for the G.P.A.'s part.
void Add(Counts& counts, const TranscriptClass& c) {
  const std::uint8_t credits = c.record->Credits;
  switch (c.status) {
    case Status::Counted:
      counts.attempted += credits;
      if (Passing(c.points)) counts.earned += credits;
      counts.gpa.credits += credits;
      counts.gpa.points = counts.gpa.points + Real48::Of(credits) * c.points;
      break;
    case Status::EarnedNotCounted:
      counts.attempted += credits;
      counts.earned += credits;
      break;
    case Status::NotEarned: counts.attempted += credits; break;
    default: break;
  }
}

// How good an attempt is, for Repeats::Best: passing grades by their points, then a
// pass without points, then F, then a grade that earns nothing.
std::pair<int, double> Rank(const TranscriptClass& c) {
  switch (c.status) {
    case Status::Counted: return Passing(c.points) ? std::pair{3, c.points.ToDouble()} : std::pair{1, 0.0};
    case Status::EarnedNotCounted: return {2, 0.0};
    default: return {0, 0.0};
  }
}

bool TakesPartInRepeats(Status s) {
  return s == Status::Counted || s == Status::EarnedNotCounted || s == Status::NotEarned;
}

}  // namespace

Transcript ComputeTranscript(const classdb::ClassList& classes, const TranscriptRules& rules) {
  Transcript transcript;
  if (HoldsNoClass(classes)) return transcript;

  // Terms in entry order, then each class's place (term, index) in list order.
  std::vector<TranscriptTerm> terms;
  std::unordered_map<std::string, std::size_t> term_of;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  places.reserve(classes.Size());
  for (const classdb::ClassRecord& r : classes) {
    const std::string semester = r.Semester.str();
    const auto [it, added] = term_of.try_emplace(Folded(semester), terms.size());
    if (added) terms.push_back(TranscriptTerm{std::string(Trim(semester)), {}, {}, {}});
    TranscriptTerm& term = terms[it->second];
    TranscriptClass c;
    c.record = &r;
    c.status = StatusOf(rules.scale, r, c.points);
    places.emplace_back(it->second, term.classes.size());
    term.classes.push_back(c);
  }

  // The terms' order: where each entry-order term goes.
  std::vector<std::size_t> order(terms.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (rules.order == TermOrder::Date) {
    std::vector<std::optional<TermDate>> dates;
    for (const TranscriptTerm& t : terms) dates.push_back(DateOfTerm(t.semester));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (dates[a] && dates[b]) return *dates[a] < *dates[b];
      return dates[a].has_value() && !dates[b].has_value();
    });
  }
  std::vector<std::size_t> rank_of(terms.size());
  for (std::size_t i = 0; i < order.size(); ++i) rank_of[order[i]] = i;
  for (auto& place : places) place.first = rank_of[place.first];
  transcript.terms.reserve(terms.size());
  for (std::size_t i : order) transcript.terms.push_back(std::move(terms[i]));
  auto at = [&](const std::pair<std::size_t, std::size_t>& place) -> TranscriptClass& {
    return transcript.terms[place.first].classes[place.second];
  };

  if (rules.repeats != Repeats::All) {
    // The attempts of one class: same section in either case, same course number.
    std::unordered_map<std::string, std::vector<std::size_t>> attempts;
    for (std::size_t k = 0; k < places.size(); ++k) {
      const TranscriptClass& c = at(places[k]);
      if (!TakesPartInRepeats(c.status)) continue;
      const auto& bytes = c.record->CourseNumber.GetBytes();
      std::string key = Folded(c.record->SectionName.str()) + '\0';
      // Every zero is the same zero.
      if (!c.record->CourseNumber.IsZero()) key.append(bytes.begin(), bytes.end());
      attempts[key].push_back(k);
    }
    for (auto& [key, list] : attempts) {
      if (list.size() < 2) continue;
      // Term order, then list order within a term.
      std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
      std::size_t chosen = list.back();
      if (rules.repeats == Repeats::Best) {
        for (std::size_t k : list) {
          if (Rank(at(places[k])) >= Rank(at(places[chosen]))) chosen = k;
        }
      }
      for (std::size_t k : list) {
        if (k == chosen) continue;
        at(places[k]).status = Status::Repeated;
        at(places[k]).counted_term = places[chosen].first;
      }
    }
  }

  Counts running;
  for (TranscriptTerm& t : transcript.terms) {
    for (const TranscriptClass& c : t.classes) Add(t.term, c);
    running.attempted += t.term.attempted;
    running.earned += t.term.earned;
    running.gpa.credits += t.term.gpa.credits;
    running.gpa.points = running.gpa.points + t.term.gpa.points;
    t.cumulative = running;
  }
  // Added in list order, as the report screen adds.
  for (const auto& place : places) Add(transcript.total, at(place));
  if (!transcript.terms.empty()) transcript.terms.back().cumulative = transcript.total;

  for (std::size_t t = 0; t < transcript.terms.size(); ++t) {
    const auto& list = transcript.terms[t].classes;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].status != Status::Counted) transcript.not_counted.emplace_back(t, k);
    }
  }
  return transcript;
}

WhatIfAnswer WhatIf(const GpaFigures& now, Real48 target, std::int64_t more_credits, const GradeScale& scale) {
  const Real48 all = Real48::Of(static_cast<double>(now.credits + more_credits));
  WhatIfAnswer answer;
  answer.needed = (target * all - now.points) / Real48::Of(static_cast<double>(more_credits));
  const std::int64_t needed = Hundredths(answer.needed);
  // The lowest quality points that reach it; of grades with equal points, the first
  // in the scale (A before A+).
  std::optional<std::int64_t> best;
  for (const GradeScale::Grade& g : scale.Grades()) {
    if (g.value.kind != GradeValue::Kind::Points) continue;
    const std::int64_t points = Hundredths(g.value.points);
    if (points >= needed && (!best || points < *best)) {
      best = points;
      answer.grade = g.grade;
    }
  }
  return answer;
}

}  // namespace gpa
