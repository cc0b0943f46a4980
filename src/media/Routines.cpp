#include "media/Routines.h"

#include <algorithm>
#include <span>
#include <utility>

#include "aspi/Aspi.h"
#include "media/Identification.h"
#include "media/RecordingView.h"
#include "media/ReportLines.h"
#include "media/answers/Configuration.h"
#include "media/answers/FormatCapacities.h"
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
Answer AreaOf(const ScsiResult& result, const ScsiCommand& command) {
  return std::span<const std::uint8_t>(*result.data).first(command.transferLength);
}

// The answer decoded by `decode` from the command's data area and the bytes that arrived.
template <class Decode>
auto Decoded(const ScsiResult& result, const ScsiCommand& command, Decode decode) {
  return decode(AreaOf(result, command), result.Received().size());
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
  run.lastBlockAddress =
      Decoded(result, commands::ReadCapacity, DecodeReadCapacity).indexedLastBlockAddress;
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
  if (!FetchDiscInfo(view, run, haId, targetId)) return false;
  WriteDiscInfo(view, run);
  return true;
}

bool FetchDiscInfo(InspectionView& view, Inspection& run, std::uint32_t haId,
                   std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::ReadDiscInformation);
  if (!result.ok()) {
    Fail(view, run, SenseKeyMessage(result.senseKey), result.senseKey);
    return false;
  }
  run.discInformation = Decoded(result, commands::ReadDiscInformation, DecodeDiscInformation);
  run.discInformationWritten = false;
  return true;
}

bool CdGaugeRefuses(const DiscInformation& disc) {
  const DiscInformation::Indexed& v = disc.indexed;
  return v.status != 2 &&
         GaugeMaximum(v.lastPossibleLeadOutMsf.minute, v.lastPossibleLeadOutMsf.second) < 0;
}

void WriteDiscInfo(InspectionView& view, Inspection& run) {
  if (!run.discInformation || run.discInformationWritten) return;
  run.discInformationWritten = true;
  if (run.blockMedium()) {
    ApplyWrites(BlockDiscInformationWrites(*run.discInformation, *run.blockSpace(), run.family()),
                view);
    return;
  }
  // The gauge's progress is this run's READ CAPACITY, never a value shared with other runs.
  const std::int32_t progress =
      run.lastBlockAddress ? LastBlockAddressOf(*run.lastBlockAddress) : 0;
  // A profile outside the CD range that the table does not know: its disc type byte is a CD
  // field, so no disc type line.
  ApplyWrites(
      DiscInformationWrites(*run.discInformation, progress, run.family() != MediaFamily::Other),
      view);
}

void AskProfile(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  if (run.profileAsked) return;
  run.profileAsked = true;
  const ScsiResult config = Send(run, haId, targetId, commands::GetConfiguration);
  if (!config.ok()) return;
  run.currentProfile =
      Decoded(config, commands::GetConfiguration, DecodeConfiguration).currentProfile;
}

bool ReadAtip(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::ReadTocPmaAtip);
  const bool answered = result.ok();
  if (answered)
    run.atip = Decoded(result, commands::ReadTocPmaAtip, DecodeAtip);
  else
    run.atipSenseKey = result.senseKey;
  if (!answered || !run.atip->indexed.valid) AskProfile(run, haId, targetId);
  const bool refused = !answered && result.senseKey == kSenseIllegalRequest;

  WriteDiscInfo(view, run);
  if (run.blockMedium()) {
    if (refused) view.AddReportLine("ATIP request can't perform");
    ReadMediaIdentification(view, run, haId, targetId);
    return answered;
  }
  if (answered) {
    ApplyWrites(AtipWrites(*run.atip), view);
  } else if (refused) {
    view.AddReportLine("ATIP request can't perform");
    ReadMediaIdentification(view, run, haId, targetId);
  } else if (run.currentProfile && run.family() == MediaFamily::Other) {
    ReadMediaIdentification(view, run, haId, targetId);
  }
  return answered;
}

namespace {

// Sends a structure request; its answer as the bytes received, or nothing when refused.
std::optional<ScsiResult> Structure(Inspection& run, std::uint32_t haId, std::uint32_t targetId,
                                    const ScsiCommand& command) {
  ScsiResult result = Send(run, haId, targetId, command);
  if (!result.ok()) return std::nullopt;
  return result;
}

void PhysicalFormatInto(MediaIdentification& id, Inspection& run, std::uint32_t haId,
                        std::uint32_t targetId, bool dvdPlus) {
  const auto answer = Structure(run, haId, targetId, commands::ReadDvdPhysical);
  if (!answer) return;
  AddPhysicalFormat(id, DecodeDvdPhysicalFormat(answer->Received(), dvdPlus));
}

void FormatCapacitiesInto(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const auto answer = Structure(run, haId, targetId, commands::ReadFormatCapacities);
  if (!answer) return;
  run.formattedBlocks = FormattedCapacity(DecodeFormatCapacities(answer->Received()));
}

// The commands a block medium costs beyond the CD sequence: GET CONFIGURATION, the structures,
// READ FORMAT CAPACITIES and READ TRACK INFORMATION.
int CommandsBeyondCd(const Inspection& run) {
  return static_cast<int>(std::count_if(run.requests.begin(), run.requests.end(), [](const auto& r) {
    const std::uint8_t op = r.opcode();
    return op == 0x46 || op == 0xAD || op == 0x23 || op == 0x52;
  }));
}

// An appendable disc's free space is its open track's: READ TRACK INFORMATION of the last track
// in the last session, when the identification left one of the 3 commands a block medium may cost.
void OpenTrackInto(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  if (!run.discInformation || run.discInformation->indexed.status != 1) return;
  const std::optional<std::uint16_t> last = run.discInformation->lastTrackInLastSession;
  if (!last || *last == 0 || CommandsBeyondCd(run) >= 3) return;
  const ScsiCommand command = commands::ReadTrackInformationOf(*last);
  const auto answer = Structure(run, haId, targetId, command);
  if (!answer) return;
  const TrackInformation track = DecodeTrackInformation(answer->Received());
  // The answer must be about the track asked for, where it says which one.
  if (track.trackNumber && *track.trackNumber != *last) return;
  run.openTrack = track;
}

}  // namespace

bool ReadMediaIdentification(InspectionView& view, Inspection& run, std::uint32_t haId,
                             std::uint32_t targetId) {
  AskProfile(run, haId, targetId);
  if (!run.currentProfile) return false;
  const std::uint16_t profile = *run.currentProfile;
  const MediaExtraRead extra = MediaExtraReadOf(profile);
  MediaIdentification id = ProfileIdentification(profile);
  bool extraAllowed = true;  // after ADIP, the formatted capacity only when ADIP gave the IDs
  switch (MediaIdSourceOf(profile)) {
    case MediaIdSource::None:
      return false;
    case MediaIdSource::ProfileOnly:
      break;
    case MediaIdSource::DvdPreRecorded:
      if (const auto answer = Structure(run, haId, targetId, commands::ReadDvdPreRecorded))
        id = IdentificationOf(profile, DecodeDvdPreRecorded(answer->Received()));
      break;
    case MediaIdSource::DvdAdip: {
      const auto answer = Structure(run, haId, targetId, commands::ReadDvdAdip);
      std::optional<DvdAdip> a;
      if (answer) a = DecodeDvdAdip(answer->Received());
      if (a && a->manufacturerId) {
        id = IdentificationOf(profile, *a);
      } else {
        // Some drives refuse format 11h: the physical format repeats the IDs of DVD+ media.
        PhysicalFormatInto(id, run, haId, targetId, true);
        extraAllowed = false;
      }
      break;
    }
    case MediaIdSource::BdDiscInformation:
      if (const auto answer = Structure(run, haId, targetId, commands::ReadBdDiscInfo))
        id = IdentificationOf(profile, DecodeBdDiscInformation(answer->Received()));
      break;
  }
  if (extra == MediaExtraRead::Layers) PhysicalFormatInto(id, run, haId, targetId, false);
  if (extra == MediaExtraRead::FormattedCapacity && extraAllowed)
    FormatCapacitiesInto(run, haId, targetId);
  run.identification = id;
  ApplyWrites(IdentificationLines(id), view);
  OpenTrackInto(run, haId, targetId);
  if (const auto space = run.blockSpace())
    ApplyWrites(SpaceLines(*space, run.formattedBlocks), view);
  return true;
}

bool ReadWriteSpeeds(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::GetPerformanceWriteSpeeds);
  if (!result.ok()) return false;
  run.writeSpeeds = DecodeWriteSpeedDescriptors(result.Received());
  return true;
}

namespace {

// The routines in their order, up to the first that fails.
Inspection RunRoutines(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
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
    if (!go() || !FetchDiscInfo(view, run, haId, targetId)) return run;
    // A CD report whose gauge would refuse ends in the error box before the ATIP is asked for;
    // unless the profile names a block medium, whose report has no such gauge.
    if (CdGaugeRefuses(*run.discInformation)) {
      if (!go()) return run;
      AskProfile(run, haId, targetId);
      if (!run.blockMedium()) WriteDiscInfo(view, run);
    }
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

Inspection RecordedInspection(RecordingView& view, std::uint32_t haId, std::uint32_t targetId,
                              const InspectionOptions& options) {
  Inspection run = RunRoutines(view, haId, targetId, options);
  const bool failed = run.end == InspectionEnd::CommandFailed ||
                      run.end == InspectionEnd::NotReady || run.end == InspectionEnd::NewDisc ||
                      (run.end == InspectionEnd::Completed && !run.requests.empty() &&
                       run.requests.back().status != SS_COMP);
  if (failed && !run.requests.empty() && aspi::DeviceGone(haId, targetId)) {
    run.end = InspectionEnd::DriveGone;
    try {
      view.AddReportLine(kDriveGoneLine);
    } catch (const std::exception&) {  // a view that refuses a line changes nothing here
    }
  }
  run.writes = view.TakeWrites();
  return run;
}

}  // namespace

Inspection RunInspection(InspectionView& window, std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options) {
  RecordingView view(&window);
  return RecordedInspection(view, haId, targetId, options);
}

Inspection RunInspection(std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options) {
  RecordingView view;
  return RecordedInspection(view, haId, targetId, options);
}
