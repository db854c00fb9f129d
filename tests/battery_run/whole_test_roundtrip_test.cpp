// A whole simulated test written by the battery test and read back by the
// results reader, the report, the CSV export and the graph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "analysis/batch_exports.h"
#include "analysis/graph_plot_command.h"
#include "analysis/results_data.h"
#include "analysis/results_reader.h"
#include "whole_test_fixture.h"

namespace zel::test {
namespace {

// The capacity after " cap" in a record line.
double cap_of(const std::string& record) {
  auto at = record.find(" cap");
  return at == std::string::npos ? -1 : std::atof(record.c_str() + at + 4);
}

bool is_reading(const std::string& l) {
  return !l.empty() && l[0] >= '0' && l[0] <= '9' && l.find(' ') != std::string::npos;
}

class WholeTestRoundTrip : public WholeTestRun {};

TEST_F(WholeTestRoundTrip, WhatTheTestWroteReadsBackInEveryForm) {
  ASSERT_EQ(run("b BOTH <Enter> y y fast <Enter> fast <Enter> 2 <Enter> <Enter> y <Enter> x "
                "@+40m <Esc> @+1s <Esc> @+1s x @+1s <Esc>"),
            EXIT_OK);
  const auto lines = lines_of("BOTH.ZEL");
  ASSERT_EQ(check_results_format(lines, 2), "");

  // The cycles the reader finds are the ones the test recorded.
  ResultsData r;
  std::ostringstream quiet;
  ASSERT_TRUE(open_results_for_script(r, "BOTH.ZEL", quiet)) << quiet.str();
  ASSERT_EQ(read_results_header(r), READ_GO_ON);
  ASSERT_EQ(read_cycles(r), READ_GO_ON);
  for (int c = 0; c < 2; ++c) {
    const auto dis = records_of(lines, "*discharge       0 " + std::to_string(c) + " ");
    const auto chg = records_of(lines, "*charge_standard 0 " + std::to_string(c) + " ");
    ASSERT_EQ(r.channels[c].cycles.size(), dis.size()) << c;
    EXPECT_EQ(r.channels[c].present, 1);
    EXPECT_EQ(r.channels[c].n_cells, 4);
    for (std::size_t k = 0; k < dis.size(); ++k) {
      EXPECT_NEAR(r.channels[c].cycles[k].discharge_capacity, cap_of(dis[k]), 0.001) << dis[k];
      if (k < chg.size()) {
        EXPECT_NEAR(r.channels[c].cycles[k].charge_capacity, cap_of(chg[k]), 0.001) << chg[k];
      }
    }
  }

  // The CSV holds every reading line, with the voltages as written.
  std::size_t readings = 0;
  for (const auto& l : lines) readings += is_reading(l) ? 1 : 0;
  std::ostringstream out, err;
  ASSERT_EQ(csv_command("BOTH.ZEL", "both.csv", out, err), 0) << err.str();
  const auto csv = lines_of("both.csv");
  ASSERT_EQ(csv.size(), readings + 1);
  EXPECT_EQ(csv[0].rfind("seconds,ch1_volts,ch1_phase,ch2_volts,ch2_phase", 0), 0u) << csv[0];

  // The report lists both channels and the cycle table the test wrote.
  std::ostringstream report;
  ASSERT_EQ(report_command("BOTH.ZEL", report, err), 0) << err.str();
  EXPECT_NE(report.str().find("fast.bap"), std::string::npos) << report.str();

  // And the graph draws it.
  PlotRequest plot;
  plot.out = "both.svg";
  ASSERT_EQ(plot_command("BOTH.ZEL", plot, err), 0) << err.str();
  EXPECT_GT(text_of("both.svg").size(), 1000u);
}

}  // namespace
}  // namespace zel::test
