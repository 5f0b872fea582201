#include "platform/win/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
    constexpr SIZE_T kSize = 1 << 20;
    auto* base = static_cast<BYTE*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(VirtualAlloc(base + 4096, 8192, MEM_COMMIT, PAGE_READWRITE), base + 4096);
    EXPECT_EQ(base[4096], 0) << "first commit reads zero";
    std::memset(base + 4096, 0x5A, 8192);

    EXPECT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(base + 4096, 1, MEM_COMMIT, PAGE_READWRITE), base + 4096);
    EXPECT_EQ(base[4096], 0) << "a decommitted page comes back zeroed";

    // Ranges outside the reservation, or wrapping round the address space, are refused.
    EXPECT_EQ(VirtualAlloc(base + kSize - 4096, 8192, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(base + 4096, SIZE_MAX - 100, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS), nullptr);

    EXPECT_FALSE(VirtualFree(base, 4096, MEM_RELEASE)) << "a release gives back the whole reservation";
    EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE)) << "only by its base";
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE)) << "already released";
}

// The flags of the mapping that holds [p, p + size) whole, from /proc/self/smaps; empty when none does.
std::string MappingFlags(const void* p, size_t size) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from, to;
        char dash;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= start && start + size <= to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return {};
}

TEST(VirtualMemory, PixelMemoryComesZeroedAndLargeBlocksAskForHugePages) {
    constexpr size_t kHuge = size_t(2) << 20;
    const struct {
        size_t size;
        size_t mapped; // bytes the block's huge pages cover; 0 for a heap block
    } cases[] = {
        {4096, 0},
        {kHuge / 2 - 1, 0},                 // under 1 MiB: the heap
        {480 * 697 * 4, kHuge},             // a window's back buffer rounds up to one huge page
        {480 * 800 * 4, kHuge},             // the screen
        {kHuge + 4096, kHuge},              // a short tail stays on small pages
        {2 * kHuge + kHuge / 2, 3 * kHuge}, // a long one takes a huge page of its own
    };
    const bool hugePages = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
    for (const auto& c : cases) {
        auto* block = static_cast<uint8_t*>(AllocPixelMemory(c.size));
        ASSERT_NE(block, nullptr) << c.size;
        for (size_t i = 0; i < c.size; i += 4093)
            ASSERT_EQ(block[i], 0) << c.size << " at " << i;
        EXPECT_EQ(block[c.size - 1], 0) << c.size;
        std::memset(block, 0xA5, c.size);
        if (c.mapped) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHuge, 0u) << c.size;
            // A kernel built without huge pages refuses the advice; the block is still whole and aligned.
            if (hugePages) {
                EXPECT_NE(MappingFlags(block, c.mapped).find(" hg "), std::string::npos) << c.size;
            }
        }
        FreePixelMemory(block, c.size);
    }
    FreePixelMemory(nullptr, 4096);
    EXPECT_EQ(AllocPixelMemory(SIZE_MAX - 4096), nullptr);
}

} // namespace
