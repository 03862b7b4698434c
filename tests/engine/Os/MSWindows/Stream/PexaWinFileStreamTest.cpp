/*
 * Runs the buffered file stream against real files in a temporary folder that Kernel32Test
 * presents as drive T. A test sets the path, opens the stream and then reads or writes through it,
 * while the fixture's own helpers look at the same files without the stream. Written bytes may
 * wait in the buffer until a flush, so what the stream reports and what the disk holds can differ
 * until it is closed. Failures arrive as PexaError, except in the destructor, which reports to
 * stderr.
 */
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PexaWinFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pexafileXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        Kernel32Test::SetDriveRoot('T', root);
    }
    void TearDown() override
    {
        Kernel32Test::ClearDriveRoots();
        fs::remove_all(root);
    }
    // The temporary ofstream closes at the end of the statement, so the contents are on disk
    // before a stream opens the file.
    void Put(const std::string& name, const std::string& contents) { std::ofstream(root + "/" + name) << contents; }
    std::string Get(const std::string& name)
    {
        std::ifstream in(root + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Aim(PexaWinFileStream& stream, const std::string& windowsPath)
    {
        stream.SetPath(PexaWinFilePath(windowsPath, 0, 0));
    }

    std::string root;
};

// Runs the call and returns the error it threw, so that a test can check several fields of it. If
// nothing was thrown, the result is a placeholder built with -1.
PexaError ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PexaError& e) {
        return e;
    }
    return PexaError(-1, 0, "", 0);
}

}  // namespace

TEST_F(PexaWinFileStreamTest, OpenFailuresCarryTheSystemError)
{
    PexaWinFileStream s;
    Aim(s, "T:\\Data\\missing.pxt");
    PexaError e = ErrorOf([&] { s.Open(kPexaFileRead, false, false); });
    EXPECT_EQ(e.code, kPexaErrOSError);
    EXPECT_EQ(e.osError, ENOENT);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.Exists());

    e = ErrorOf([&] { s.Delete(); });
    EXPECT_EQ(e.code, kPexaErrOSError);
    EXPECT_EQ(e.osError, ENOENT);

    s.Close();  // never opened: nothing happens
    Aim(s, "");
    EXPECT_EQ(ErrorOf([&] { s.Open(kPexaFileRead, false, false); }).osError, ENOENT);
}

TEST_F(PexaWinFileStreamTest, DispositionsAndExists)
{
    Put("a.bin", "hello");
    fs::create_directory(root + "/Sub");
    PexaWinFileStream s;

    // The folder on disk is "Sub" and the file below is "a.bin", so these paths also check that
    // names match regardless of case.
    Aim(s, "T:\\SUB");
    EXPECT_TRUE(s.Exists()) << "a folder has attributes";

    Aim(s, "T:\\A.BIN");
    s.Open(kPexaFileRead, false, true);  // open-always keeps the file
    EXPECT_TRUE(s.Exists());
    EXPECT_EQ(s.GetSize(), 5);
    // The stream is still open from the call before. Opening it again without Close must work and
    // act on the file afresh, here taking it from 5 bytes to 0.
    s.Open(kPexaFileReadWrite, true, false);  // create empties it
    EXPECT_EQ(s.GetSize(), 0);
    s.Close();
    EXPECT_EQ(Get("a.bin"), "");

    Aim(s, "T:\\new.bin");
    s.Open(kPexaFileWrite, false, true);  // open-always makes a missing file
    s.Close();
    EXPECT_TRUE(fs::exists(root + "/new.bin"));
    s.Delete();
    EXPECT_FALSE(fs::exists(root + "/new.bin"));
}

TEST_F(PexaWinFileStreamTest, WritesThroughTheBufferAndReadsBack)
{
    PexaWinFileStream s;
    Aim(s, "T:\\data.bin");
    s.Open(kPexaFileReadWrite, true, false);
    // One byte for the character and two for the integer make 3. The stream counts them at once,
    // while the file on disk is still empty.
    s << 'a' << int16_t{1};
    EXPECT_EQ(s.GetSize(), 3) << "unflushed bytes count";
    EXPECT_EQ(Get("data.bin"), "");

    std::vector<uint8_t> big(10000);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a lost or
    // shifted byte shows up when the data is compared.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    s.Write(big.data(), static_cast<int32_t>(big.size()));
    s << uint32_t{0xDEADBEEF};
    // An offset from the end counts backwards: with 10007 bytes written, 4 leads to position
    // 10003, where the last integer starts. The read must deliver it although the stream has not
    // been closed since the write.
    s.Seek(4, kPexaSeekEnd);
    uint32_t tail = 0;
    s >> tail;
    EXPECT_EQ(tail, 0xDEADBEEFu);
    s.Close();
    EXPECT_EQ(fs::file_size(root + "/data.bin"), 3u + 10000u + 4u);

    s.Open(kPexaFileRead, false, false);
    EXPECT_EQ(s.GetPosition(), 0);
    char c = 0;
    int16_t one = 0;
    s >> c >> one;
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(one, 1);
    std::vector<uint8_t> back(big.size());
    s.Read(back.data(), static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, big);
    s >> tail;
    EXPECT_EQ(tail, 0xDEADBEEFu);
    // Reading past the end is reported as a range error and not as an OS error.
    EXPECT_EQ(ErrorOf([&] { s >> c; }).code, kPexaErrOutOfRange) << "nothing beyond the end";

    s.Open(kPexaFileReadWrite, false, false);
    s.SetSize(2);
    s.Close();
    // The integer 1 is stored high byte first, so the file began with 'a', 0, 1 and cutting it to
    // two bytes leaves 'a' and 0. The explicit length keeps that zero in the expected string.
    EXPECT_EQ(Get("data.bin"), std::string("a\0", 2));
}

TEST_F(PexaWinFileStreamTest, ShortRawReadAdvancesByWhatWasRead)
{
    Put("short.bin", "0123456789");
    PexaWinFileStream s;
    Aim(s, "T:\\short.bin");
    s.Open(kPexaFileRead, false, false);
    // From position 6 of 10 only 4 of the 16 bytes asked for exist. The short read returns 4
    // without an error, and the position must move to 10, not 22. RawSeek returns the new
    // position, so 3 back from the end gives 7.
    s.RawSeek(6, kPexaSeekStart);
    char buffer[16];
    EXPECT_EQ(s.RawRead(buffer, 16), 4);
    EXPECT_EQ(s.RawGetPosition(), 10);
    EXPECT_EQ(s.RawSeek(3, kPexaSeekEnd), 7);
}

TEST_F(PexaWinFileStreamTest, DestructorReportsAFailedFlush)
{
    Put("ro.bin", "abc");
    testing::internal::CaptureStderr();
    {
        // The inner scope makes the destructor run while stderr is still being captured. Its flush
        // fails there, and the failure has to appear as text because no exception leaves the
        // destructor.
        PexaWinFileStream s;
        Aim(s, "T:\\ro.bin");
        s.Open(kPexaFileRead, false, false);
        s << 'x';  // buffered; the read-only handle refuses it at the flush
    }
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("OS error"), std::string::npos) << report;
    EXPECT_EQ(Get("ro.bin"), "abc");
}

TEST_F(PexaWinFileStreamTest, PathTravelsWithTheStream)
{
    PexaWinFileStream s;
    // The two locations differ from each other and from 0, so a path that came back with only its
    // text, or with the numbers swapped, would be noticed.
    PexaWinFilePath p("T:\\x.bin", 7, 9);
    s.SetPath(p);
    PexaWinFilePath q;
    s.GetPath(q);
    EXPECT_EQ(q.GetText(), "T:\\x.bin");
    EXPECT_EQ(q.GetLocation1(), 7);
    EXPECT_EQ(q.GetLocation2(), 9);
}
