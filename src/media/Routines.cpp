#include "media/Routines.h"

#include <algorithm>
#include <span>
#include <utility>

#include "aspi/Aspi.h"
#include "media/Decoders.h"
#include "media/Identification.h"
#include "media/Structures.h"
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
  run.discInformation =
      DecodeDiscInformationValues(AnswerOf(result, commands::ReadDiscInformation));
  const Answer received = result.Received();
  run.discInformation->leadOutBlock =
      structures::AsBlockAddress(structures::DecodeDiscInformation(received).lastPossibleLeadOut);
  run.discInformation->arrivedBytes =
      received.size() < 2
          ? 0
          : std::min<std::size_t>(received.size(),
                                  2u + (std::size_t{received[0]} << 8 | received[1]));
  run.discInformationWritten = false;
  return true;
}

bool CdGaugeRefuses(const DiscInformationValues& v) {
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
  // The gauge's progress is this run's READ CAPACITY where it has one (so that inspections of
  // several drives at once do not read each other's), else LastBlockAddress.
  const std::int32_t progress =
      run.lastBlockAddress ? LastBlockAddressOf(*run.lastBlockAddress) : LastBlockAddress;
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
  if (!config.ok() || config.Received().size() < commands::GetConfiguration.transferLength) return;
  run.currentProfile = DecodeCurrentProfile(config.Received());
}

bool ReadAtip(InspectionView& view, Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::ReadTocPmaAtip);
  const bool answered = result.ok();
  if (answered)
    run.atip = DecodeAtipValues(AnswerOf(result, commands::ReadTocPmaAtip));
  else
    run.atipSenseKey = result.senseKey;
  if (!answered || !run.atip->valid) AskProfile(run, haId, targetId);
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

// An ID as the report shows it (IdText: blanks and NULs at the end dropped, other bytes outside
// printable ASCII as \xNN); nothing for an ID that did not arrive or holds nothing.
std::optional<std::string> Shown(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw->data());
  std::string text = IdText(std::span<const std::uint8_t>(bytes, raw->size()), 0, raw->size());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<unsigned> Number(std::optional<std::uint8_t> v) {
  if (!v) return std::nullopt;
  return *v;
}

// A number of layers: 0 counts none and says nothing.
std::optional<unsigned> Layers(std::optional<std::uint8_t> v) {
  if (!v || *v == 0) return std::nullopt;
  return *v;
}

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
  const structures::DvdPhysicalFormat p =
      structures::DecodeDvdPhysicalFormat(answer->Received(), dvdPlus);
  id.layers = Layers(p.layers);
  if (dvdPlus) {
    id.manufacturerId = Shown(p.manufacturerId);
    id.mediaTypeId = Shown(p.mediaTypeId);
    id.productRevision = Number(p.productRevision);
  }
}

void FormatCapacitiesInto(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const auto answer = Structure(run, haId, targetId, commands::ReadFormatCapacities);
  if (!answer) return;
  run.formattedBlocks =
      structures::FormattedCapacity(structures::DecodeFormatCapacities(answer->Received()));
}

}  // namespace

bool ReadMediaIdentification(InspectionView& view, Inspection& run, std::uint32_t haId,
                             std::uint32_t targetId) {
  AskProfile(run, haId, targetId);
  if (!run.currentProfile) return false;
  const std::uint16_t profile = *run.currentProfile;
  MediaIdentification id = ProfileIdentification(profile);
  switch (MediaIdSourceOf(profile)) {
    case MediaIdSource::None:
      return false;
    case MediaIdSource::ProfileOnly:
      if (profile == 0x0010) PhysicalFormatInto(id, run, haId, targetId, false);  // DVD-ROM
      if (profile == 0x0012) FormatCapacitiesInto(run, haId, targetId);           // DVD-RAM
      break;
    case MediaIdSource::DvdPreRecorded:
      if (const auto answer = Structure(run, haId, targetId, commands::ReadDvdPreRecorded)) {
        // The two halves make one ID. NULs that end the first half pad it and are dropped; its
        // blanks belong to the ID ("MCC 03" + "RG20").
        const auto r = structures::DecodeDvdPreRecorded(answer->Received());
        if (r.manufacturerId) {
          std::string first = r.manufacturerId->substr(0, 6);
          while (!first.empty() && first.back() == '\0') first.pop_back();
          id.manufacturerId = Shown(first + r.manufacturerId->substr(6));
        }
      }
      if (profile == 0x0015 || profile == 0x0016)  // DVD-R DL: its layers
        PhysicalFormatInto(id, run, haId, targetId, false);
      break;
    case MediaIdSource::DvdAdip: {
      const auto answer = Structure(run, haId, targetId, commands::ReadDvdAdip);
      std::optional<structures::DvdAdip> a;
      if (answer) a = structures::DecodeDvdAdip(answer->Received());
      if (a && a->manufacturerId) {
        id.manufacturerId = Shown(a->manufacturerId);
        id.mediaTypeId = Shown(a->mediaTypeId);
        id.productRevision = Number(a->productRevision);
        id.layers = Layers(a->layers);
        if (profile == 0x001A || profile == 0x002A)  // DVD+RW: formatted capacity
          FormatCapacitiesInto(run, haId, targetId);
      } else {
        // Some drives refuse format 11h: the physical format repeats the IDs of DVD+ media.
        PhysicalFormatInto(id, run, haId, targetId, true);
      }
      break;
    }
    case MediaIdSource::BdDiscInformation:
      if (const auto answer = Structure(run, haId, targetId, commands::ReadBdDiscInfo)) {
        const auto b = structures::DecodeBdDiscInformation(answer->Received());
        id.manufacturerId = Shown(b.manufacturerId);
        id.mediaTypeId = Shown(b.mediaTypeId);
        id.productRevision = Number(b.productRevision);
        id.layers = Layers(b.layers);
      }
      if (profile == 0x0043) FormatCapacitiesInto(run, haId, targetId);  // BD-RE
      break;
  }
  run.identification = id;
  ApplyWrites(IdentificationLines(id), view);
  if (const auto space = run.blockSpace())
    ApplyWrites(SpaceLines(*space, run.formattedBlocks), view);
  return true;
}

bool ReadWriteSpeeds(Inspection& run, std::uint32_t haId, std::uint32_t targetId) {
  const ScsiResult result = Send(run, haId, targetId, commands::GetPerformanceWriteSpeeds);
  if (!result.ok()) return false;
  run.writeSpeeds = structures::DecodeWriteSpeedDescriptors(result.Received());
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

}  // namespace

Inspection RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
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
  return run;
}
