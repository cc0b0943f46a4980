// A seam for tools that drive the window: the program calls ArrangeWindowHooks once the window is
// made, in window mode. The product (orvanta) links WindowHooks.cpp, which does nothing; the
// harness (orvanta-harness, harness/WindowHooks.cpp) links the screenshot, click and drive-log
// hooks that scripts/screenshot and the VM tests use.
#pragma once

class TForm1;

void ArrangeWindowHooks(TForm1& form);
