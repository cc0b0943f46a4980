// An inspection as one value: what the routines (media/Routines.h) learned from the drive's
// answers, decoded once, the requests they sent and how the run ended. The window's writes were
// made from it in order; the text and machine-readable reports are rendered from it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "media/Identification.h"
#include "media/InspectionView.h"
#include "media/Measures.h"
#include "media/ViewWrite.h"
#include "media/answers/Atip.h"
#include "media/answers/DiscInformation.h"
#include "media/answers/ReadCapacity.h"
#include "media/answers/TrackInformation.h"
#include "media/answers/WriteSpeeds.h"
#include "scsi/RequestLayer.h"

// How an inspection ended.
enum class InspectionEnd {
  Completed,      // it reached ReadAtip (whatever that returned)
  DriveInUse,     // another program holds the drive: nothing was sent
  NotReady,       // a command failed with sense key 2 ("Drive not ready")
  NewDisc,        // a command failed with sense key 6 ("New Disk in Drive")
  CommandFailed,  // a command failed otherwise; `failureLine` is what the report says
  ErrorBox,       // an error ended it (the gauge's refusal, a range error): `errorMessage`
  Stopped,        // a stop was asked for between two commands
  DriveGone,      // the drive was unplugged: a command failed and the drive is no more
};

// The report's line after the failure line when the drive was unplugged during the inspection.
inline constexpr const char* kDriveGoneLine = "The drive was unplugged during the inspection.";

struct InspectionOptions {
  bool opc = false;  // "OPC Enable": SET CD SPEED and SEND OPC INFORMATION first
  // GET PERFORMANCE at the end, once READ DISC INFORMATION succeeded (the machine-readable
  // report asks; the window and the text report do not).
  bool writeSpeeds = false;
  // Asked before each command; a run whose stop was requested ends there, holding nothing.
  std::stop_token stop;
};

// The speed and calibration steps of "OPC Enable".
struct OpcOutcome {
  bool speedSet = false;    // SET CD SPEED succeeded
  bool calibrated = false;  // SEND OPC INFORMATION succeeded
};

struct Inspection {
  std::uint32_t haId = 0, targetId = 0;  // as the drive list entry gave them
  InspectionEnd end = InspectionEnd::Completed;
  std::string failureLine;   // CommandFailed, NotReady, NewDisc: the report's failure line
  std::string errorMessage;  // ErrorBox: the error box's message
  std::exception_ptr error;  // ErrorBox: the error itself, for the caller to raise again

  // READ CAPACITY's last block address, all 32 bits, read by index (LastBlockAddressOf gives the
  // gauge's).
  std::optional<std::uint32_t> lastBlockAddress;
  std::optional<OpcOutcome> opc;                   // when "OPC Enable" was ticked
  std::optional<DiscInformation> discInformation;  // READ DISC INFORMATION
  std::optional<Atip> atip;                        // READ TOC/PMA/ATIP succeeded
  std::optional<std::uint8_t> atipSenseKey;        // ... or failed with this sense key
  // READ DISC INFORMATION's report waits until the medium is known (CD time or blocks); set once
  // its writes are made.
  bool discInformationWritten = false;
  bool profileAsked = false;                          // GET CONFIGURATION was sent
  std::optional<std::uint16_t> currentProfile;        // ... and answered with its 8 bytes
  std::optional<MediaIdentification> identification;  // DVD and BD media
  std::optional<std::uint32_t> formattedBlocks;  // READ FORMAT CAPACITIES: DVD+RW, DVD-RAM, BD-RE
  // READ TRACK INFORMATION of the last track of an appendable block medium (its open track),
  // asked for where the medium's identification left a command of the budget; its free blocks
  // are the free space.
  std::optional<TrackInformation> openTrack;
  // GET PERFORMANCE, when asked and answered with a length that holds whole descriptors.
  std::optional<std::vector<WriteSpeedDescriptor>> writeSpeeds;
  std::vector<RequestRecord> requests;  // every command sent, in order, as the manager ended it
  ViewWrites writes;  // every write made into the window, in order (RecordingView)

  bool reachedAtip() const { return end == InspectionEnd::Completed; }
  // The medium's family: from the current profile, CD when it is not known or 0.
  MediaFamily family() const;
  // The profile names a DVD, BD or HD DVD medium: its disc information counts blocks.
  bool blockMedium() const { return IsNonCd(family()); }
  // The space of a block medium, once READ DISC INFORMATION answered.
  std::optional<BlockSpace> blockSpace() const;
  // The space on the disc, when both READ CAPACITY and READ DISC INFORMATION answered.
  std::optional<CapacityValues> capacity() const;
};
