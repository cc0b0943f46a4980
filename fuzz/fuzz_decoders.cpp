// The three answer decoders on any bytes of any length up to the data buffer. The first byte
// picks the decoder (and, for the disc information, the block address); the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/SysUtils.h"
#include "media/Decoders.h"
#include "scsi/RequestLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const Answer answer(data + 1, std::min(size - 1, std::tuple_size_v<DataBuffer>));
  switch (selector % 3) {
    case 0: {
      const std::int32_t lba = DecodeLastBlockAddress(answer);
      if (lba < 0 || lba > 0xFFFFFF) std::abort();
      break;
    }
    case 1: {
      const std::int32_t lastBlock = static_cast<std::int32_t>(selector) * 4099 - 150;
      const ViewWrites writes = DecodeDiscInformation(answer, lastBlock);
      if (writes.size() < 6) std::abort();
      break;
    }
    default: {
      const ViewWrites writes = DecodeAtip(answer);
      if (writes.empty() || writes.front().text != "") std::abort();
      break;
    }
  }
  return 0;
}
