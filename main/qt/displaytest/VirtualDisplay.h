// A virtual display of the test program's own, for tests of the Qt view on its real X11
// platform ("xcb") rather than the offscreen one: Xvfb on a display number that it picks
// itself (-displayfd), so that programs running at once never share one, and the program's
// one QApplication on it. Made by the first test that asks; both end with the tests.
#pragma once

namespace displaytest {

// True once the display and the application are there; false (the reason on standard error)
// when Xvfb is not installed or did not start, and the test is to be skipped.
bool EnsureDisplay();

}  // namespace displaytest
