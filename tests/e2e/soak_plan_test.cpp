// The soak's own logic: the faults it draws are ones the simulator takes and
// that land inside an update, a seed always draws the same runs (the printed
// seed is how a soak is repeated), and the user answers as a failure asks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "sim/faults.h"
#include "soak_operator.h"
#include "soak_plan.h"

namespace soak {
namespace {

const Target& TargetOf(const Family& family, const std::string& name) {
  for (const Target& target : family.targets) {
    if (name == target.name) return target;
  }
  static const Target none{"", 0, {}};
  return none;
}

TEST(SoakPlan, DrawsFaultsTheSimulatorTakesInsideTheRun) {
  const std::vector<Draw> draws = DrawRuns(20261213, 700);
  std::map<const Family*, int> perFamily;
  std::set<std::string> kinds;
  for (const Draw& draw : draws) {
    const std::optional<sim::FaultRule> rule = sim::ParseFault(draw.fault);
    ASSERT_TRUE(rule) << draw.fault;
    const Target& target = TargetOf(*draw.family, rule->target);
    ASSERT_GT(target.occurrences, 0) << draw.family->name << " has no target " << rule->target;
    EXPECT_LE(rule->occurrence, static_cast<std::uint32_t>(target.occurrences)) << draw.fault;
    ++perFamily[draw.family];
    kinds.insert(draw.fault.substr(0, draw.fault.find(':')));
  }
  for (const Family& family : Families()) EXPECT_EQ(perFamily[&family], 100) << family.name;
  std::string drawn;
  for (const std::string& kind : kinds) drawn += kind + " ";
  EXPECT_EQ(kinds.size(), 10u) << "every kind of fault is drawn somewhere, not only " << drawn;
}

TEST(SoakPlan, ASeedAlwaysDrawsTheSameRuns) {
  const std::vector<Draw> first = DrawRuns(7, 30);
  const std::vector<Draw> again = DrawRuns(7, 30);
  const std::vector<Draw> other = DrawRuns(8, 30);
  bool differs = false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].fault, again[i].fault);
    differs = differs || first[i].fault != other[i].fault;
  }
  EXPECT_TRUE(differs);
}

TEST(SoakOperator, AnswersAsTheTextAsks) {
  const struct {
    const char* text;
    bool retryLeft;
    Answer answer;
  } cases[] = {
      {"Programming was aborted.\nStart the update again? ", true, Answer::kActThenYes},
      {"Programming was aborted.\nStart the update again? ", false, Answer::kNo},
      {"Update erneut starten? ", true, Answer::kActThenYes},
      {"[Error] Transmit error !!\n[Error] Repeat automatic search with Ok\n", true, Answer::kActThenYes},
      {"[Fehler] Fehler in der Daten\xFC" "bertragung !!\n", false, Answer::kNo},
      {"[Question] Program version 1.20 into the meter?\n", false, Answer::kYes},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswerTo(c.text, c.retryLeft), c.answer) << c.text;
}

TEST(SoakOperator, HoldsThePrgKeyOnlyWhereTheTextAsksAndTheFamilyStartsItsLoaderSo) {
  const std::string keyText = "Switch the meter off and hold the PRG key while switching it on again.";
  EXPECT_EQ(ActionFor(keyText, *FindFamily("classic")), "power-cycle boot-key");
  EXPECT_EQ(ActionFor(keyText, *FindFamily("wince")), "power-cycle");
  EXPECT_EQ(ActionFor("Disconnect the meter from power supply unit", *FindFamily("classic")), "power-cycle");
}

}  // namespace
}  // namespace soak
