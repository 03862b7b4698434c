// The sewing room's paging when the dresses fill the last page exactly: paging right from the
// last page starts again at the first, and left from the first shows the last full page.
#include "tests/game/sewing/SewingFixture.h"

#include "game/sewing/CSewingAsset.h"

using namespace sewingtest;

namespace {

std::string PagingSection(const std::string& title, const std::string& ref)
{
    std::string s = "[" + title + "]\npreviw = " + ref + "_preview.png\nthumbn = " + ref + "_thumb.png\n";
    for (int i = 0; i < 6; ++i)
        s += "body0" + std::to_string(i + 1) + " = " + ref + "_1_1111_B" + std::to_string(i + 1) + "_1_\n";
    return s;
}

class SewingPaging : public SewingFixture {};

}  // namespace

TEST_F(SewingPaging, SixDressesMakeTwoFullPagesAndRightFromTheLastWrapsToTheFirst)
{
    std::string page;
    const std::string preview = ReadBytes(shop / "SH01_preview.png");
    for (int i = 0; i < 6; ++i) {
        const std::string ref = "PS0" + std::to_string(i);
        page += PagingSection("Dress " + std::to_string(i), ref);
        Serve(ref + "_preview.png", preview);
    }
    Serve("dresses.txt", page);
    std::vector<int32_t> firsts;
    std::vector<int32_t> shown;
    auto note = [&] {
        Script().Then([&] {
            firsts.push_back(gRoom->FirstIndex());
            int32_t n = 0;
            for (int32_t p = 0; p < 6; ++p)
                n += gRoom->Preview(p)->GetHideCounter() == 0 ? 1 : 0;
            shown.push_back(n);
        });
    };
    ScriptWaitForPreviews();
    ScriptSkipVoice();
    for (const char* button : {"DOWN_NEXTRIGHT", "DOWN_NEXTRIGHT", "DOWN_NEXTLEFT"}) {
        ScriptClick(button);
        note();
    }
    ScriptLeave();
    RunRoom();
    EXPECT_EQ(firsts, (std::vector<int32_t>{3, 0, 3}));
    EXPECT_EQ(shown, (std::vector<int32_t>{3, 3, 3})) << "every page full, none empty";
}
