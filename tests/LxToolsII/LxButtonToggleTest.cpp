// A toggle button's checked flag: a click flips it only while the button is enabled; a disabled
// one passes every message on and keeps its flag and its disabled picture.
#include "LxToolsII/Sources/LxButton.h"
#include "engine/Core/PexaListener.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Heard : PexaListener {
    void ListenToMessage(PexaMessageID id, void*) override { ids.push_back(id); }
    std::vector<PexaMessageID> ids;
};

TEST(LxButtonToggle, AClickFlipsTheCheckedFlagOnlyWhileEnabled)
{
    const struct {
        const char* what;
        bool disabled;
        bool checked;
        bool checkedAfter;
        int32_t stateAfter;  // once enabled again, the pointer elsewhere
    } cases[] = {
        {"enabled, unchecked", false, false, true, kLxButtonDown},
        {"enabled, checked", false, true, false, kLxButtonUp},
        {"disabled, unchecked", true, false, false, kLxButtonUp},
        {"disabled, checked", true, true, true, kLxButtonDown},
    };
    std::array<PexaCanvas, 4> pictures;
    for (PexaCanvas& c : pictures)
        c.SetSize(4, 4, nullptr);
    for (const auto& c : cases) {
        LxButton button;
        for (int32_t state = 0; state < 4; ++state)
            button.SetStateCanvas(&pictures[static_cast<size_t>(state)], state);
        button.SetToggle(true);
        button.SetChecked(c.checked);
        button.SetDisabled(c.disabled);
        Heard heard;
        button.AddListener(&heard);
        // A click comes as press, click, release.
        button.MouseDown();
        button.Click();
        button.MouseUp();
        EXPECT_EQ(button.IsChecked(), c.checkedAfter) << c.what;
        EXPECT_EQ(heard.ids.size(), 3u) << c.what << ": every message is passed on";
        if (c.disabled) {
            EXPECT_EQ(button.GetState(), kLxButtonDisabled) << c.what;
        }
        button.SetDisabled(false);
        EXPECT_EQ(button.GetState(), c.stateAfter) << c.what;
        button.RemoveListener(&heard);
    }
}

}  // namespace
