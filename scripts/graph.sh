#!/usr/bin/env bash
# Draws the build's target graph, libraries to deliverables, from CMake's own
# view of it (cmake --graphviz) into docs/build-graph.dot and, with Graphviz's
# dot at hand, docs/build-graph.svg. Tests, benchmarks, test drivers and
# system libraries are left out. Run it after a change to the targets:
#   bash scripts/graph.sh [PRESET]        (default win64; configures that tree)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-win64}
tree=build/$preset
work=$(mktemp -d /tmp/aurx-graph.XXXXXX)
trap 'rm -rf "$work" "$tree/CMakeGraphVizOptions.cmake"' EXIT
cmake --preset "$preset" >/dev/null
cat >"$tree/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_GRAPH_NAME "Aurivex")
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "_tests$" "^gtest" "^GTest" "^Test" "^Broken" "^Checker" "^AurxGone$" "^bench_"
    "^fuzz_" "_test_support$" "^child_helper$" "^arith_table$" "^pointer_trace$" "^client$" "^read_devices$"
    "^ExampleDriver$" "^XInputStandIn$" "^PSMoveStandIn" "^standin" "_child$" "^window_shot$"
    "^udp_native_sender$" "^aurx_import_libs$" "^FreeTrackGame$" "StandIn$" "Stand$" "Probe$" "_stand_in$" "_standin$")
OPTIONS
cmake --graphviz="$work/graph.dot" "$tree" >/dev/null
# CMake writes node names that hold the build tree's paths for some files;
# only the graph itself is kept.
cp "$work/graph.dot" docs/build-graph.dot
if command -v dot >/dev/null; then
  dot -Tsvg docs/build-graph.dot -o docs/build-graph.svg
  echo "docs/build-graph.dot and docs/build-graph.svg"
else
  echo "docs/build-graph.dot (install graphviz for the SVG: apt-get install graphviz)"
fi
