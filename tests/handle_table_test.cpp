// The layer's handle table on its own: handles that are never null nor INVALID_HANDLE_VALUE,
// taken back only with their kind, refused once released even when their slot holds a new
// object, and a full table that says so instead of handing out a used handle.
#include "handle_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

int objects[3];

TEST(HandleTable, GivesHandlesBackOnlyWithTheirKind) {
    HandleTable table;
    const std::uintptr_t window = table.Add(HandleKind::Window, &objects[0]);
    const std::uintptr_t file = table.Add(HandleKind::File, &objects[1]);
    ASSERT_NE(window, 0U);
    ASSERT_NE(file, 0U);
    EXPECT_EQ(table.Find(window, HandleKind::Window), &objects[0]);
    EXPECT_EQ(table.Find(file, HandleKind::File), &objects[1]);
    EXPECT_EQ(table.Find(window, HandleKind::File), nullptr);
    EXPECT_EQ(table.Find(file, HandleKind::Mapping), nullptr);
    EXPECT_EQ(table.KindOf(file), HandleKind::File);
    // Values no slot gave: 0, the next index, another generation, an address.
    for (const std::uintptr_t foreign : {std::uintptr_t{0}, file + 1, window + (std::uintptr_t{1} << 16),
                                         reinterpret_cast<std::uintptr_t>(&objects[2])}) {
        EXPECT_EQ(table.KindOf(foreign), HandleKind::Free) << foreign;
    }
}

TEST(HandleTable, RefusesAReleasedHandleWhoseSlotHoldsANewObject) {
    HandleTable table;
    const std::uintptr_t stale = table.Add(HandleKind::Window, &objects[0]);
    table.Remove(stale);
    const std::uintptr_t reused = table.Add(HandleKind::Window, &objects[1]);
    // The same slot, a new generation.
    EXPECT_EQ(reused & 0xFFFF, stale & 0xFFFF);
    EXPECT_NE(reused, stale);
    EXPECT_EQ(table.Find(stale, HandleKind::Window), nullptr);
    EXPECT_EQ(table.Find(reused, HandleKind::Window), &objects[1]);
    // A second release of the stale handle leaves the new object alone.
    table.Remove(stale);
    EXPECT_EQ(table.Find(reused, HandleKind::Window), &objects[1]);
}

TEST(HandleTable, AFullTableGivesNoHandleAndARemovedSlotServesAgain) {
    HandleTable table;
    std::set<std::uintptr_t> given;
    for (std::uint32_t i = 0; i < HandleTable::kMaxSlots; ++i) {
        const std::uintptr_t handle = table.Add(HandleKind::File, &objects[0]);
        ASSERT_NE(handle, 0U);
        // INVALID_HANDLE_VALUE on a 32-bit system.
        ASSERT_NE(handle, std::uintptr_t{0xFFFFFFFF});
        given.insert(handle);
    }
    EXPECT_EQ(given.size(), HandleTable::kMaxSlots);
    EXPECT_EQ(table.Add(HandleKind::File, &objects[0]), 0U);
    const std::uintptr_t released = *given.begin();
    table.Remove(released);
    const std::uintptr_t again = table.Add(HandleKind::Mapping, &objects[1]);
    EXPECT_NE(again, 0U);
    EXPECT_FALSE(given.contains(again));
    EXPECT_EQ(table.Find(again, HandleKind::Mapping), &objects[1]);
}

}  // namespace
