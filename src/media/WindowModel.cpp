#include "media/WindowModel.h"

WindowModel ReplayWrites(const ViewWrites& writes, bool opcTicked) {
  WindowModel window(opcTicked);
  ApplyWrites(writes, window);
  return window;
}
