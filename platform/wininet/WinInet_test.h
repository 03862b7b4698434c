// Test interface of the internet stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WinInetTest {

// The most body bytes one answer may bring; a larger one breaks off at this size.
constexpr size_t kMaxBodyBytes = size_t(64) << 20;

// Sessions opened since the start (InternetOpenA calls that gave a handle).
int32_t SessionsOpened();
// Connections libcurl has made since the start: a reused connection makes none.
int32_t ConnectionsMade();
// The user agent of the last request.
const char* LastAgent();

}  // namespace WinInetTest
