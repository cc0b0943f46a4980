#include "media/Routines.h"

#include <span>
#include <utility>

#include "media/Decoders.h"
#include "media/Identification.h"
#include "scsi/RequestLayer.h"

std::int32_t LastBlockAddress = 0;

namespace {

// Sends `command` and keeps its record in the run.
ScsiResult Send(Inspection& run, std::uint32_t haId, std::uint32_t targetId,
                const ScsiCommand& command) {
  ScsiResult result = ExecScsiCommand(haId, targetId, command);
  run.requests.push_back(std::move(result.record));
  return result;
}

// The part of the data buffer that the command asked for.
Answer AnswerOf(const ScsiResult& result, const ScsiCommand& command) {
  return std::span<const std::uint8_t>(*result.data).first(command.transferLength);
}

// A failed command that ends the run: its line, and how the run ended.
void Fail(InspectionView& view, Inspection& run, const std::string& line,
          std::uint8_t senseKey = 0) {
  run.failureLine = line;
  run.end = senseKey == kSenseNotReady        ? InspectionEnd::NotReady
            : senseKey == kSenseUnitAttention ? InspectionEnd::NewDisc
                                              : InspectionEnd::CommandFailed;
  view.AddReportLine(line);
}

}  // namespace

bool ReadCapacity(InspectionView& view, Inspection& run, std::uint32_t haId,
                  std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::ReadCapacity);
  if (!result.ok()) {
    Fail(view, run, SenseKeyMessage(result.senseKey), result.senseKey);
    return false;
  }
  run.lastBlockAddress = DecodeReadCapacity(AnswerOf(result, commands::ReadCapacity));
  LastBlockAddress = LastBlockAddressOf(*run.lastBlockAddress);
  return true;
}

bool SetMaxSpeed(InspectionView& view, Inspection& run, std::uint32_t haId,
                 std::uint32_t targetId) {
  if (!Send(run, haId, targetId, commands::SetCdSpeed).ok()) {
    Fail(view, run, "Speed Set Error.");
    return false;
  }
  if (run.opc) run.opc->speedSet = true;
  return true;
}

bool PerformOpc(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  if (!Send(run, haId, targetId, commands::SendOpcInformation).ok()) {
    Fail(view, run, "OPC Not Possible");
    return false;
  }
  if (run.opc) run.opc->calibrated = true;
  return true;
}

bool ReadDiscInfo(InspectionView& view, Inspection& run, std::uint32_t haId,
                  std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::ReadDiscInformation);
  if (!result.ok()) {
    Fail(view, run, SenseKeyMessage(result.senseKey), result.senseKey);
    return false;
  }
  run.discInformation =
      DecodeDiscInformationValues(AnswerOf(result, commands::ReadDiscInformation));
  // The gauge's progress is this run's READ CAPACITY where it has one (so that inspections of
  // several drives at once do not read each other's), else LastBlockAddress.
  const std::int32_t progress =
      run.lastBlockAddress ? LastBlockAddressOf(*run.lastBlockAddress) : LastBlockAddress;
  ApplyWrites(DiscInformationWrites(*run.discInformation, progress), view);
  return true;
}

bool ReadAtip(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::ReadTocPmaAtip);
  if (!result.ok()) {
    run.atipSenseKey = result.senseKey;
    if (result.senseKey == kSenseIllegalRequest) {
      view.AddReportLine("ATIP request can't perform");
      ReadMediaIdentification(view, run, haId, targetId);
    }
    return false;
  }
  run.atip = DecodeAtipValues(AnswerOf(result, commands::ReadTocPmaAtip));
  ApplyWrites(AtipWrites(*run.atip), view);
  return true;
}

bool ReadMediaIdentification(InspectionView& view, Inspection& run, std::uint32_t haId,
                             std::uint32_t targetId) {
  const ScsiResult config = Send(run, haId, targetId, commands::GetConfiguration);
  if (!config.ok()) return false;
  const std::uint16_t profile = DecodeCurrentProfile(AnswerOf(config, commands::GetConfiguration));
  run.currentProfile = profile;
  const ScsiCommand* structure = nullptr;
  MediaIdentification (*decode)(std::uint16_t, Answer) = nullptr;
  switch (MediaIdSourceOf(profile)) {
    case MediaIdSource::None:
      return false;
    case MediaIdSource::ProfileOnly:
      run.identification = ProfileIdentification(profile);
      ApplyWrites(IdentificationLines(*run.identification), view);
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
  const ScsiResult answer = Send(run, haId, targetId, *structure);
  if (!answer.ok()) return false;
  run.identification = decode(profile, AnswerOf(answer, *structure));
  ApplyWrites(IdentificationLines(*run.identification), view);
  return true;
}

bool ReadWriteSpeeds(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::GetPerformanceWriteSpeeds);
  if (!result.ok()) return false;
  run.writeSpeeds = DecodeWriteSpeeds(AnswerOf(result, commands::GetPerformanceWriteSpeeds));
  return true;
}

Inspection RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options) {
  Inspection run;
  run.haId = haId;
  run.targetId = targetId;
  run.end = InspectionEnd::Stopped;
  run.requests.reserve(8);
  try {
    const DriveHold hold(haId, targetId);
    if (hold.inUseByAnother()) {
      view.AddReportLine(kDriveInUseLine);
      run.end = InspectionEnd::DriveInUse;
      return run;
    }
    const auto go = [&] { return !options.stop.stop_requested(); };
    if (!go() || !ReadCapacity(view, run, haId, targetId)) return run;
    if (options.opc) {
      run.opc.emplace();
      if (!go() || !SetMaxSpeed(view, run, haId, targetId)) return run;
      if (!go() || !PerformOpc(view, run, haId, targetId)) return run;
    }
    if (!go() || !ReadDiscInfo(view, run, haId, targetId)) return run;
    if (!go()) return run;
    ReadAtip(view, run, haId, targetId);
    run.end = InspectionEnd::Completed;
    if (options.writeSpeeds && go()) ReadWriteSpeeds(run, haId, targetId);
  } catch (const std::exception& error) {
    run.end = InspectionEnd::ErrorBox;
    run.errorMessage = error.what();
    run.error = std::current_exception();
  }
  return run;
}
