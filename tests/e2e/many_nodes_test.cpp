// The many-nodes benchmark in short: a few nodes of the real program at once on one player
// file, each caller on a pseudo-terminal of its own, walking to the goal game after game for a
// few seconds. The script exits 1 when a node failed or the player file lost or miscounted
// anything; its timings are figures only.
#include <gtest/gtest.h>

#include <string>

#include "e2e/py_script.h"

namespace {

TEST(ManyNodesTest, NodesAtOnceOnPtysKeepEveryGameAndScoreInThePlayerFile) {
  std::string output;
  int code = e2e::RunCommand("timeout -k 5 180 python3 '" KABLOOM_SOURCE_DIR
                             "/tools/bench_nodes.py' '" KABLOOM_BINARY "' --nodes 6 --seconds 4",
                             &output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("records 6 of 6 callers, nothing lost"), std::string::npos) << output;
}

}  // namespace
