// A test tool for the VM: sends requests on the long-answer path (scsi/RequestLayer.h,
// scsi/WholeAnswer.h) to the first CD-ROM drive of this machine through the real-drive backend
// (SG_IO), and prints what came back.
//
//   long-read LENGTH CDB_BYTE...   one request, a data area of LENGTH bytes (at most 65536)
//   long-read --features           GET CONFIGURATION, all features, read whole in two steps
//
// For each request sent a line "request <cdb> transfer=N status=0xNN received=N", then "data N"
// and the final answer's received bytes in hexadecimal, 32 a line. Exit status: 0 when the last
// request succeeded, 1 when it failed, 2 for a bad command line, 3 without a drive.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "aspi/Aspi.h"
#include "aspi/SgBackend.h"
#include "base/Text.h"
#include "scsi/BusScan.h"
#include "scsi/RequestLayer.h"
#include "scsi/WholeAnswer.h"

namespace {

struct Quiet : LineSink {
  void Add(const std::string&) override {}
};

void PrintRequest(const RequestRecord& r) {
  std::printf("request %s transfer=%u status=0x%02X received=%u\n", base::HexText(r.cdb).c_str(),
              r.transferLength, r.status, r.bytesTransferred);
}

int Usage() {
  std::fprintf(stderr, "usage: long-read LENGTH CDB_BYTE... | long-read --features\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string first = argv[1];
  ScsiCommand command{"long read", 0, {}, 0};
  if (first != "--features") {
    if (argc < 3 || argc - 2 > static_cast<int>(command.cdb.size())) return Usage();
    command.transferLength = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
    for (int i = 2; i < argc; ++i)
      command.cdb[static_cast<std::size_t>(i - 2)] =
          static_cast<std::uint8_t>(std::strtoul(argv[i], nullptr, 16));
    command.cdbLength = static_cast<std::uint8_t>(argc - 2);
    if (command.transferLength > kMaxLongTransfer) return Usage();
  } else if (argc != 2) {
    return Usage();
  }

  aspi::InstallBackend(std::make_shared<aspi::SgBackend>());
  Quiet log;
  ScanBus(log);
  if (DeviceList.empty()) {
    std::fprintf(stderr, "long-read: no CD-ROM drive\n");
    return 3;
  }
  const std::uint32_t ha = DeviceList[0]->HaId, target = DeviceList[0]->TargetId;

  LongResult result;
  if (first == "--features") {
    const ScsiCommand features{"GET CONFIGURATION", 10, {0x46, 0x00}, 0};
    WholeAnswer whole = ReadWholeAnswer(ha, target, features, lengths::GetConfiguration);
    for (const RequestRecord& r : whole.requests) PrintRequest(r);
    result = std::move(whole.result);
  } else {
    result = ExecLongScsiCommand(ha, target, command);
    PrintRequest(result.record);
  }
  const auto received = result.Received();
  std::printf("data %zu\n", received.size());
  for (std::size_t at = 0; at < received.size(); at += 32)
    std::printf("%s\n",
                base::HexText(received.subspan(at, std::min<std::size_t>(32, received.size() - at)))
                    .c_str());
  aspi::InstallBackend(nullptr);
  return result.ok() ? 0 : 1;
}
