// The live test screen and the test's pages.
#pragma once

#include <memory>

#include "battery_test/test_screen.h"

namespace zel {

// The screen a battery test shows on the console.
std::unique_ptr<TestScreen> make_test_display();

}  // namespace zel
