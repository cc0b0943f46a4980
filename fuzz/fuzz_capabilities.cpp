// The capabilities report's decoders (drive/answers/) on any bytes, and the value and its two
// renderers built from what they decode. The first byte picks the decoder (its value modulo 6)
// and, from 80h up, says that only the first half of the area arrived; the rest is the answer.
// Besides the sanitizers' checks: no feature's bytes run past the list, no page 2Ah descriptor
// lies outside the page, and no decoded value is read past the bytes that arrived.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzedAnswer.h"

#include "base/Text.h"
#include "drive/Capabilities.h"
#include "drive/CapabilitiesJson.h"
#include "drive/CapabilitiesText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const FuzzedAnswer input(data, size);
  const unsigned pick = input.selector % 6;
  const Answer area = input.area;
  const std::size_t arrived = input.arrived;
  const Answer got = input.got;
  Capabilities caps;
  switch (pick) {
    case 0: {
      FeatureList list = DecodeFeatureList(area, arrived);
      std::size_t total = 0;
      for (const Feature& f : list.features) {
        Check(f.data.size() <= f.additionalLength);
        Check(f.cut == (f.data.size() < f.additionalLength));
        total += 4 + f.data.size();
        (void)DecodeFeatureFields(f);
        (void)DecodeProfileList(f);
      }
      Check(list.features.empty() || 8 + total <= got.size());
      caps.features = std::move(list);
      caps.currentProfile = caps.features->currentProfile;
      break;
    }
    case 1:
    case 2: {
      CapabilitiesPage page = DecodeCapabilitiesPage(area, arrived, pick == 2);
      if (page.pageLength) {
        Check(2u + page.writeSpeeds.size() * 4 <= got.size());
        if (page.writeSpeedCount) Check(page.writeSpeeds.size() <= *page.writeSpeedCount);
        if (page.maxWriteSpeed || page.currentWriteSpeed) Check(got.size() >= 20);
      }
      if (page.pageLength) caps.page = std::move(page);
      break;
    }
    case 3: {
      const InquiryIdentity id = DecodeInquiryIdentity(area, arrived);
      if (id.revision) Check(got.size() >= 36);
      // As the routine keeps them: UTF-8 from the drive's ISO-8859-1.
      if (id.vendor) caps.vendor = Sourced{base::Latin1ToUtf8(*id.vendor), "INQUIRY"};
      if (auto serial = DecodeUnitSerialNumber(area, arrived)) {
        Check(serial->size() + 4 <= got.size());
        caps.serial = Sourced{base::Latin1ToUtf8(*serial), "VPD page 80h"};
      }
      break;
    }
    case 4: {
      caps.readPerformance = DecodePerformance(area, arrived);
      if (caps.readPerformance)
        Check(8 + 16 * caps.readPerformance->descriptors.size() <= got.size());
      break;
    }
    default: {
      caps.region = DecodeRpcState(area, arrived);
      if (caps.region->scheme) Check(got.size() >= 7);
      break;
    }
  }
  DeriveCapabilities(caps);
  (void)CapabilitiesText(caps);
  (void)CapabilitiesJson(caps).dump();
  return 0;
}
