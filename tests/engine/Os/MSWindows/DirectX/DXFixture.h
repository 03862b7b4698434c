// The fixture of the DirectX engine tests: the stand-ins start fresh for every case, and none
// of their surfaces, devices or vertex buffers outlives it.
#pragma once

#include <gtest/gtest.h>

#include "platform/directx/D3D_test.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/User32_test.h"

class DXFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        D3DTest::Reset();
    }
    void TearDown() override
    {
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 0);
        EXPECT_EQ(D3DTest::LiveDevices(), 0);
        EXPECT_EQ(D3DTest::LiveVertexBuffers(), 0);
        D3DTest::Reset();
        DDrawTest::Reset();
        User32Test::Reset();
    }
};
