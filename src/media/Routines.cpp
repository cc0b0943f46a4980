#include "media/Routines.h"

#include <span>

#include "media/Decoders.h"
#include "media/Identification.h"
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
    if (result.senseKey == kSenseIllegalRequest) {
      view.AddReportLine("ATIP request can't perform");
      ReadMediaIdentification(view, haId, targetId);
    }
    return false;
  }
  ApplyWrites(DecodeAtip(AnswerOf(result, commands::ReadTocPmaAtip)), view);
  return true;
}

bool ReadMediaIdentification(InspectionView& view, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult config = ExecScsiCommand(haId, targetId, commands::GetConfiguration);
  if (!config.ok()) return false;
  const std::uint16_t profile = DecodeCurrentProfile(AnswerOf(config, commands::GetConfiguration));
  const ScsiCommand* structure = nullptr;
  MediaIdentification (*decode)(std::uint16_t, Answer) = nullptr;
  switch (MediaIdSourceOf(profile)) {
    case MediaIdSource::None:
      return false;
    case MediaIdSource::ProfileOnly:
      ApplyWrites(IdentificationLines(ProfileIdentification(profile)), view);
      return true;
    case MediaIdSource::DvdPreRecorded:
      structure = &commands::ReadDvdPreRecorded;
      decode = DecodeDvdPreRecorded;
      break;
    case MediaIdSource::DvdAdip:
      structure = &commands::ReadDvdAdip;
      decode = DecodeDvdAdip;
      break;
    case MediaIdSource::BdDiscInformation:
      structure = &commands::ReadBdDiscInfo;
      decode = DecodeBdDiscInformation;
      break;
  }
  const ScsiResult answer = ExecScsiCommand(haId, targetId, *structure);
  if (!answer.ok()) return false;
  ApplyWrites(IdentificationLines(decode(profile, AnswerOf(answer, *structure))), view);
  return true;
}

std::optional<std::vector<WriteSpeed>> ReadWriteSpeeds(std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = ExecScsiCommand(haId, targetId, commands::GetPerformanceWriteSpeeds);
  if (!result.ok()) return std::nullopt;
  return DecodeWriteSpeeds(AnswerOf(result, commands::GetPerformanceWriteSpeeds));
}
