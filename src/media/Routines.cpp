#include "media/Routines.h"

#include <span>

#include "media/Decoders.h"
#include "scsi/RequestLayer.h"

std::int32_t LastBlockAddress = 0;

namespace {

// The part of the data buffer that the command asked for.
Answer AnswerOf(const ScsiResult& result, const ScsiCommand& command) {
  return std::span<const std::uint8_t>(*result.data).first(command.transferLength);
}

// Sends a command whose answer the system does not read; on failure appends `failureLine`.
bool SendOnly(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
              const ScsiCommand& command, const char* failureLine) {
  const ScsiResult result = ExecScsiCommand(haId, targetId, command);
  if (!result.ok()) {
    view.AddReportLine(failureLine);
    return false;
  }
  return true;
}

}  // namespace

bool ReadCapacity(InspectionView& view, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = ExecScsiCommand(haId, targetId, commands::ReadCapacity);
  if (!result.ok()) {
    view.AddReportLine(SenseKeyMessage(result.senseKey));
    return false;
  }
  LastBlockAddress = DecodeLastBlockAddress(AnswerOf(result, commands::ReadCapacity));
  return true;
}

bool SetMaxSpeed(InspectionView& view, std::uint32_t haId, std::uint32_t targetId) {
  return SendOnly(view, haId, targetId, commands::SetCdSpeed, "Speed Set Error.");
}

bool PerformOpc(InspectionView& view, std::uint32_t haId, std::uint32_t targetId) {
  return SendOnly(view, haId, targetId, commands::SendOpcInformation, "OPC Not Possible");
}

bool ReadDiscInfo(InspectionView& view, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = ExecScsiCommand(haId, targetId, commands::ReadDiscInformation);
  if (!result.ok()) {
    view.AddReportLine(SenseKeyMessage(result.senseKey));
    return false;
  }
  ApplyWrites(
      DecodeDiscInformation(AnswerOf(result, commands::ReadDiscInformation), LastBlockAddress),
      view);
  return true;
}

bool ReadAtip(InspectionView& view, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = ExecScsiCommand(haId, targetId, commands::ReadTocPmaAtip);
  if (!result.ok()) {
    if (result.senseKey == 5) view.AddReportLine("ATIP request can't perform");
    return false;
  }
  ApplyWrites(DecodeAtip(AnswerOf(result, commands::ReadTocPmaAtip)), view);
  return true;
}
