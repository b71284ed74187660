/*
 * Tests the static colormap registry. Aliases must share stored tables, and names must be sorted
 * bytewise with fixed counts per category. Lookup must accept at most one _r suffix, which
 * reverses the table.
 */
#include "color/colormap_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tarnwick::color {
namespace {

// Linear search by exact name; an unknown name records a failure and returns 0 so the test can go
// on.
std::uint16_t table_index(std::string_view name) {
  for (const ColormapRecord& record : kColormapRecords) {
    if (record.name == name) return record.table;
  }
  ADD_FAILURE() << name << " is not registered";
  return 0;
}

TEST(ColormapRecords, AliasesShareOneStoredTable) {
  EXPECT_EQ(table_index("Grays"), table_index("Greys"));
  EXPECT_EQ(table_index("grays"), table_index("Greys"));
  EXPECT_EQ(table_index("gist_grey"), table_index("gist_gray"));
  EXPECT_EQ(table_index("gist_yerg"), table_index("gist_yarg"));
  EXPECT_EQ(table_index("grey"), table_index("gray"));
  // Equal content does not make an alias: binary and gist_yarg are separate maps.
  EXPECT_NE(table_index("binary"), table_index("gist_yarg"));

  // Every index from 0 to kColormapTableCount - 1 is used: there are as many distinct indices as
  // tables, and the largest is the last.
  std::set<std::uint16_t> used;
  for (const ColormapRecord& record : kColormapRecords) used.insert(record.table);
  EXPECT_EQ(used.size(), kColormapTableCount);
  EXPECT_EQ(*used.rbegin(), kColormapTableCount - 1);
}

TEST(ColormapRecords, SortedByBytesWithCategoryCounts) {
  std::map<ColormapCategory, int> counts;
  for (std::size_t i = 0; i < kColormapCount; ++i) {
    if (i > 0) {
      // Strictly increasing, so names are unique as well as sorted.
      EXPECT_LT(kColormapRecords[i - 1].name, kColormapRecords[i].name);
    }
    ++counts[kColormapRecords[i].category];
  }
  EXPECT_EQ(counts[ColormapCategory::PerceptuallyUniform], 5);
  EXPECT_EQ(counts[ColormapCategory::Sequential], 69);
  EXPECT_EQ(counts[ColormapCategory::Diverging], 27);
  EXPECT_EQ(counts[ColormapCategory::Cyclic], 6);
  EXPECT_EQ(counts[ColormapCategory::Miscellaneous], 20);
}

TEST(FindColormap, OneReversalSuffixOnly) {
  const auto viridis = find_colormap("viridis");
  const auto reversed = find_colormap("viridis_r");
  ASSERT_TRUE(viridis && reversed);
  // Entry i of the reversed map is entry 255 - i of the plain map.
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ((*reversed)[i], (*viridis)[255 - i]);
  // A doubled suffix, a bare suffix and a name with a trailing NUL byte all find nothing.
  EXPECT_FALSE(find_colormap("viridis_r_r"));
  EXPECT_FALSE(find_colormap("_r"));
  EXPECT_FALSE(find_colormap(std::string_view("viridis\0", 8)));
}

}  // namespace
}  // namespace tarnwick::color
