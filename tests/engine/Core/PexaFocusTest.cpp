// Keyboard focus and the abstract button's press, toggle and radio logic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Core/PexaAbstractButton.h"
#include "engine/Core/PexaFocus.h"
#include "engine/Core/PexaListener.h"

namespace {

std::vector<std::string> g_calls;

struct Holder : PexaFocus {
    explicit Holder(const char* n, uint32_t flags = 0) : PexaFocus(flags), name(n) {}
    void FocusChanged(bool has) override { g_calls.push_back(name + (has ? "+" : "-")); }
    std::string name;
};

TEST(PexaFocus, OneHolderAtATimeOldOneToldFirst)
{
    g_calls.clear();
    Holder a("a"), b("b"), refusing("r", kPexaFocusRefused);
    a.SetFocus(true);
    a.SetFocus(true);  // already held: nothing
    b.SetFocus(true);
    refusing.SetFocus(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a+", "a-", "b+"}));
    EXPECT_EQ(PexaFocus::GetHolder(), &b);
    a.SetFocus(false);  // not held: nothing
    EXPECT_EQ(PexaFocus::GetHolder(), &b);
    {
        Holder c("c");
        c.SetFocus(true);
    }
    EXPECT_EQ(PexaFocus::GetHolder(), nullptr);  // deleting the holder leaves none
    b.SetFocus(false);
    EXPECT_EQ(g_calls.back(), "c+");
}

struct Tracker : PexaBroadcaster {};
struct Owner : PexaListener {};

TEST(PexaAbstractButton, ToggleRadioAndPushBehaviour)
{
    Tracker tracker;
    Owner owner;

    PexaAbstractButton toggle;
    toggle.SetToggle(true);
    EXPECT_FALSE(toggle.Click(nullptr, true, &tracker, &owner));
    EXPECT_TRUE(toggle.IsPressed());
    EXPECT_TRUE(toggle.Click(nullptr, true, &tracker, &owner));
    EXPECT_FALSE(toggle.IsPressed());  // outside a group a second click switches it off
    toggle.Click(nullptr, false, &tracker, &owner);  // a release is no click
    EXPECT_FALSE(toggle.IsPressed());

    PexaAbstractButton radio, other;
    radio.SetToggle(true);
    Owner groupMember;
    radio.GetGroupBroadcaster().AddListener(&groupMember);
    radio.Click(nullptr, true, &tracker, &owner);
    radio.Click(nullptr, true, &tracker, &owner);
    EXPECT_TRUE(radio.IsPressed());  // a radio button cannot be clicked off
    radio.SetOff();
    EXPECT_FALSE(radio.IsPressed());
    other.SetOn();  // push mode: SetOn does nothing
    EXPECT_FALSE(other.IsPressed());

    PexaAbstractButton push;
    EXPECT_FALSE(push.Click(nullptr, true, &tracker, &owner));
    EXPECT_TRUE(push.IsPressed());
    EXPECT_EQ(tracker.CountListeners(), 1);  // the owner hears the pick results
    push.Track(false, true, &tracker, &owner);
    EXPECT_FALSE(push.IsPressed());  // pointer elsewhere
    push.Track(true, true, &tracker, &owner);
    EXPECT_TRUE(push.IsPressed());
    push.Track(true, false, &tracker, &owner);  // released over the button
    EXPECT_FALSE(push.IsPressed());
    EXPECT_EQ(tracker.CountListeners(), 0);
}

}  // namespace
