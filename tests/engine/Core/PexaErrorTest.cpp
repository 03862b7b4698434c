/*
 * Checks the table that turns error codes into texts, and that an error object keeps its fields
 * when it is copied on its way through nested handlers.
 */
#include "engine/Core/PexaError.h"

#include <gtest/gtest.h>

TEST(PexaError, TextsOfSelectedCodes)
{
    // The comparison is exact, including case: codes 5 and 15 differ only in "Error" against
    // "error".
    const struct { int32_t code; const char* text; } cases[] = {
        {0, "Null"},
        {1, "Out of memory"},
        {4, "Bad format"},
        {5, "OS Error"},
        {15, "OS error"},
        {26, "Bad formatted stream"},
        {28, "Formatted stream access fault"},
        {32, "PexaWinStoreStartInfo not initialized"},
        {33, "Unregistred chunk type required by database"},
        {43, "Empty DB Chunk"},
        {44, "*Check String Field!*"},
        {51, "Compression Error"},
        {54, "Can't change video mode"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(PexaGetErrorString(c.code), c.text) << "code " << c.code;
}

TEST(PexaError, EveryCodeHasItsOwnText)
{
    for (int32_t a = 0; a < kPexaErrorCodeCount; ++a) {
        // Has to stop the test on null, since the next line builds a std::string from the pointer.
        ASSERT_NE(PexaGetErrorString(a), nullptr);
        ASSERT_GT(std::string(PexaGetErrorString(a)).size(), 0u);
        // Starting at a + 1 compares each pair once and never a code with itself.
        for (int32_t b = a + 1; b < kPexaErrorCodeCount; ++b)
            EXPECT_STRNE(PexaGetErrorString(a), PexaGetErrorString(b)) << a << " vs " << b;
    }
}

TEST(PexaError, CopyCarriesAllFields)
{
    try {
        try {
            PEXA_THROW_OS(kPexaErrOSError, 2);
        } catch (PexaError e) {
            // Caught by value and thrown by name, the error is copied on both steps; a bare
            // `throw` would pass on the original and test no copy.
            throw e;
        }
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, 15);
        EXPECT_EQ(e.osError, 2);
        EXPECT_TRUE(e.message.empty());
        // Only part of the name is looked for, because the path in front of it depends on the
        // build.
        EXPECT_NE(e.file.find("PexaErrorTest"), std::string::npos);
        EXPECT_GT(e.line, 0);
        EXPECT_STREQ(e.Text(), "OS error");
    }
}
