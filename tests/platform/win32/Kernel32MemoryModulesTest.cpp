/*
 * Runs the Win32 local-memory and module calls against each other: blocks are allocated, locked,
 * grown and freed through their handles, and modules are registered, loaded, hidden and released
 * by name. Results are read back through the calls' own answers, GetLastError and a count of live
 * blocks.
 */
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Modules.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(Kernel32Memory, MoveableBlocksKeepTheirHandleAndContents)
{
    // Counted before the allocation, so blocks that were alive already do not upset the comparison
    // after LocalFree.
    size_t live = Kernel32Test::LiveLocalBlocks();
    HLOCAL h = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 3);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<char*>(LocalLock(h));
    EXPECT_EQ(std::memcmp(p, "\0\0\0", 3), 0);
    std::memcpy(p, "abc", 3);
    EXPECT_EQ(LocalHandle(p), h);
    EXPECT_EQ(LocalReAlloc(h, 100000, LMEM_MOVEABLE | LMEM_ZEROINIT), h);
    // The first lock is still held, so this one makes two, and the unlocks below have to match.
    // The old pointer is replaced because growing may move the block.
    p = static_cast<char*>(LocalLock(h));
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    EXPECT_EQ(p[99999], 0);
    EXPECT_EQ(LocalSize(h), 100000u);
    EXPECT_TRUE(LocalUnlock(h));    // still locked once
    EXPECT_FALSE(LocalUnlock(h));   // now unlocked
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(LocalUnlock(h));   // not locked
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(LocalFree(h), nullptr);
    EXPECT_EQ(Kernel32Test::LiveLocalBlocks(), live);
    EXPECT_EQ(LocalLock(h), nullptr);

    HLOCAL empty = LocalAlloc(LMEM_MOVEABLE, 0);
    EXPECT_NE(LocalLock(empty), nullptr) << "a block of size 0 still has an address";
    LocalUnlock(empty);
    LocalFree(empty);
}

namespace {
intptr_t Answer() { return 42; }
}  // namespace

TEST(Kernel32Modules, RegisteredModulesLoadByNameAndCanBeHidden)
{
    Kernel32RegisterModule("TESTMOD.DLL", {{"Answer", reinterpret_cast<FARPROC>(&Answer)}});
    HMODULE m = LoadLibraryA("testmod");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LoadLibraryA("TestMod.dll"), m);
    FARPROC f = GetProcAddress(m, "Answer");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(), 42);
    EXPECT_EQ(GetProcAddress(m, "answer"), nullptr) << "export names match exactly";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    // Two loads succeeded above, so two releases succeed and the third finds no load left to undo.
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(m));

    EXPECT_EQ(LoadLibraryA("NotThere.qts"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));

    Kernel32Test::HideModule("testmod.dll", true);
    EXPECT_EQ(LoadLibraryA("TESTMOD.DLL"), nullptr);
    Kernel32Test::HideModule("testmod.dll", false);
    m = LoadLibraryA("TESTMOD.DLL");
    EXPECT_NE(m, nullptr);
    FreeLibrary(m);
}
