// The profile loader on any text: it either refuses the profile with a ProfileError or gives a
// bus that the writer turns into a profile that reads back as the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "aspi/Emulated.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  aspi::EmulatedBus bus;
  try {
    bus = aspi::ParseProfile(text, "fuzz");
  } catch (const aspi::ProfileError&) {
    return 0;
  }
  const std::string written = aspi::ToProfileJson(bus);
  try {
    if (aspi::ToProfileJson(aspi::ParseProfile(written, "rewritten")) != written) std::abort();
  } catch (const aspi::ProfileError&) {
    std::abort();
  }
  return 0;
}
