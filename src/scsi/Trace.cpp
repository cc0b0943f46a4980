#include "scsi/Trace.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "base/Text.h"
#include "scsi/Commands.h"

namespace {

std::string Hex2(const char* label, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, " %s=0x%02X", label, value);
  return text;
}

}  // namespace

std::string TraceLine(const aspi::RequestRecord& r) {
  using Kind = aspi::RequestRecord::Kind;
  const std::string ha = std::to_string(r.haId);
  switch (r.kind) {
    case Kind::AdapterInquiry:
      return "HA_INQUIRY ha=" + ha + Hex2("status", r.status);
    case Kind::DeviceType:
      return "GET_DEV_TYPE ha=" + ha + " target=" + std::to_string(r.targetId) +
             " lun=" + std::to_string(r.lun) + Hex2("status", r.status);
    case Kind::Other:
      return "SRB_Cmd=" + std::to_string(r.command) + Hex2("status", r.status);
    case Kind::Execute:
      break;
  }
  std::string line = std::string("EXEC_SCSI_CMD \"") + CommandName(r.opcode()) + "\" ha=" + ha +
                     " target=" + std::to_string(r.targetId) + " cdb=[" + base::HexText(r.cdb) +
                     "] cdblen=" + std::to_string(r.cdb.size()) +
                     " buflen=" + std::to_string(r.transferLength) + Hex2("status", r.status) +
                     Hex2("hastat", r.hostStatus) + Hex2("targstat", r.targetStatus);
  if (r.status != SS_COMP) line += " sense=[" + base::HexText(r.sense) + "]";
  return line;
}

TraceScope::TraceScope(std::function<void(const std::string&)> sink)
    : observer_([sink = std::move(sink),
                 mutex = std::make_shared<std::mutex>()](const aspi::RequestRecord& record) {
        const std::string line = TraceLine(record);
        std::lock_guard lock(*mutex);
        sink(line);
      }) {}
