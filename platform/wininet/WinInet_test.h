// Test interface of the internet stand-in.
#pragma once

#include <cstdint>

namespace WinInetTest {

// Sessions opened since the start (InternetOpenA calls that gave a handle).
int32_t SessionsOpened();
// Connections libcurl has made since the start: a reused connection makes none.
int32_t ConnectionsMade();
// The user agent of the last request.
const char* LastAgent();

}  // namespace WinInetTest
